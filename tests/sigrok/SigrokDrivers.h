#pragma once

// The reference reader's drivers for every model of the serial protocols:
// the driver name Debian 12's sigrok-cli (0.7.2) knows for the serial cable,
// and the line and request it uses. sigrok_drivers_test checks each entry
// against the installed sigrok-cli; drivers.md explains the columns.

#include <string_view>

namespace sigrokcheck {

struct SigrokDriver
{
    std::string_view model;       // our model id: the driver name without "-ser"
    std::string_view driver;      // for `sigrok-cli -d`
    std::string_view protocol;    // the protocol family it speaks
    std::string_view serialcomm;  // the driver's default, as it states it
    std::string_view request;     // what it sends to ask for a frame; empty: it only listens
};

inline constexpr SigrokDriver kSigrokDrivers[] = {
    {"uni-t-ut61b", "uni-t-ut61b-ser", "fs9922", "2400/8n1/rts=0/dtr=1", ""},
    {"uni-t-ut61c", "uni-t-ut61c-ser", "fs9922", "2400/8n1/rts=0/dtr=1", ""},
    {"uni-t-ut61d", "uni-t-ut61d-ser", "fs9922", "2400/8n1/rts=0/dtr=1", ""},
    {"voltcraft-vc830", "voltcraft-vc830-ser", "fs9922", "2400/8n1/rts=0/dtr=1", ""},
    {"sparkfun-70c", "sparkfun-70c", "fs9922", "2400/8n1/rts=0/dtr=1", ""},
    {"uni-t-ut61e", "uni-t-ut61e-ser", "es519xx 14-byte", "19200/7o1/rts=0/dtr=1", ""},
    {"uni-t-ut71a", "uni-t-ut71a-ser", "ut71x", "2400/7o1/rts=0/dtr=1", ""},
    {"uni-t-ut71b", "uni-t-ut71b-ser", "ut71x", "2400/7o1/rts=0/dtr=1", ""},
    {"uni-t-ut71c", "uni-t-ut71c-ser", "ut71x", "2400/7o1/rts=0/dtr=1", ""},
    {"uni-t-ut71d", "uni-t-ut71d-ser", "ut71x", "2400/7o1/rts=0/dtr=1", ""},
    {"uni-t-ut71e", "uni-t-ut71e-ser", "ut71x", "2400/7o1/rts=0/dtr=1", ""},
    {"voltcraft-vc920", "voltcraft-vc920-ser", "ut71x", "2400/7o1/rts=0/dtr=1", ""},
    {"voltcraft-vc940", "voltcraft-vc940-ser", "ut71x", "2400/7o1/rts=0/dtr=1", ""},
    {"voltcraft-vc960", "voltcraft-vc960-ser", "ut71x", "2400/7o1/rts=0/dtr=1", ""},
    {"tenma-72-7730", "tenma-72-7730-ser", "ut71x", "2400/7o1/rts=0/dtr=1", ""},
    {"tenma-72-7732", "tenma-72-7732-ser", "ut71x", "2400/7o1/rts=0/dtr=1", ""},
    {"tenma-72-9380a", "tenma-72-9380a-ser", "ut71x", "2400/7o1/rts=0/dtr=1", ""},
    {"metex-m3640d", "metex-m3640d", "metex14", "1200/7n2/rts=0/dtr=1", "D"},
    {"metex-m3860m", "metex-m3860m", "metex14", "9600/7n2/rts=0/dtr=1", "D"},
    {"metex-m4650cr", "metex-m4650cr", "metex14", "1200/7n2/rts=0/dtr=1", "D"},
    {"metex-me31", "metex-me31", "metex14", "600/7n2/rts=0/dtr=1", "D"},
    {"mastech-mas345", "mastech-mas345", "metex14", "600/7n2/rts=0/dtr=1", "D"},
    {"peaktech-3410", "peaktech-3410", "metex14", "600/7n2/rts=0/dtr=1", "D"},
    {"peaktech-4370", "peaktech-4370", "metex14", "1200/7n2/rts=0/dtr=1", "D"},
    {"peaktech-4390a", "peaktech-4390a", "metex14", "9600/7n2/rts=0/dtr=1", "D"},
    {"radioshack-22-168", "radioshack-22-168", "metex14", "1200/7n2/rts=0/dtr=1", "D"},
    {"radioshack-22-805", "radioshack-22-805", "metex14", "600/7n2/rts=0/dtr=1", "D"},
    {"voltcraft-m3650cr", "voltcraft-m3650cr", "metex14", "1200/7n2/rts=0/dtr=1", "D"},
    {"voltcraft-m3650d", "voltcraft-m3650d", "metex14", "1200/7n2/rts=0/dtr=1", "D"},
    {"voltcraft-m4650cr", "voltcraft-m4650cr", "metex14", "1200/7n2/rts=0/dtr=1", "D"},
    {"voltcraft-me42", "voltcraft-me42", "metex14", "600/7n2/rts=0/dtr=1", "D"},
    {"voltcraft-vc870", "voltcraft-vc870-ser", "vc870", "9600/8n1/rts=0/dtr=1", ""},
    {"radioshack-22-812", "radioshack-22-812", "rs9lcd", "4800/8n1/rts=0/dtr=1", ""},
    {"voltcraft-vc96", "voltcraft-vc96", "vc96", "1200/8n2", ""},
    {"peaktech-3415", "peaktech-3415", "dtm0660", "2400/8n1/rts=0/dtr=1", ""},
    {"velleman-dvm4100", "velleman-dvm4100", "dtm0660", "2400/8n1/rts=0/dtr=1", ""},
    {"metrix-mx56c", "metrix-mx56c", "asycii", "2400/8n1", ""},
    {"brymen-bm25x", "brymen-bm25x", "bm25x", "9600/8n1/rts=1/dtr=1", ""},
    {"bbcgm-2010", "bbcgm-2010", "m2110", "1200/7n2", ""},
    {"mastech-ms8250d", "mastech-ms8250d", "ms8250d", "2400/8n1/rts=0/dtr=1", ""},
    {"mastech-ms2115b", "mastech-ms2115b", "ms2115b", "1200/8n1", ""},
    {"eevblog-121gw", "eevblog-121gw", "eev121gw", "115200/8n1", ""},};

} // namespace sigrokcheck
