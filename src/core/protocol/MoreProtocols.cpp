/*
 * Holds one namespace-scope instance of each of nine protocols and offers them three ways: as a
 * list of Protocol pointers, as a table of meter models that name their protocol by id, and as
 * FrameWriters found by protocol id. Each FrameWriter wraps its instance's encode and randomFrame.
 * All three lists are function-local statics built on first call, and they point at the
 * namespace-scope instances, so the pointers and references they hand out stay valid for the life
 * of the program.
 */
#include "protocol/MoreProtocols.h"

#include "protocol/AsyciiProtocol.h"
#include "protocol/Bm25xProtocol.h"
#include "protocol/Dtm0660Protocol.h"
#include "protocol/Eev121gwProtocol.h"
#include "protocol/M2110Protocol.h"
#include "protocol/Ms2115bProtocol.h"
#include "protocol/Ms8250dProtocol.h"
#include "protocol/Rs9lcdProtocol.h"
#include "protocol/Vc96Protocol.h"

namespace {

const Rs9lcdProtocol rs9lcd;
const Vc96Protocol vc96;
const Dtm0660Protocol dtm0660;
const AsyciiProtocol asycii;
const Bm25xProtocol bm25x;
const M2110Protocol m2110;
const Ms8250dProtocol ms8250d;
const Ms2115bProtocol ms2115b;
const Eev121gwProtocol eev121gw;

// The lambdas capture `p` by reference. That holds because every `p` passed here is one of the
// namespace-scope instances above.
template <class P>
FrameWriter writer(const P &p)
{
    return FrameWriter{&p, [&p](const MeterReading &r) { return p.encode(r); },
                       [&p](std::mt19937 &rng) { return p.randomFrame(rng); }};
}

} // namespace

const std::vector<const Protocol *> &moreProtocols()
{
    static const std::vector<const Protocol *> list = {&rs9lcd, &vc96, &dtm0660, &asycii, &bm25x,
                                                       &m2110, &ms8250d, &ms2115b, &eev121gw};
    return list;
}

const std::vector<MeterModel> &moreModels()
{
    // The fourth field of each row is the protocol id that moreProtocols() serves; dtm0660 serves
    // two models.
    static const std::vector<MeterModel> list = {
        {"radioshack-22-812", "RadioShack", "22-812", "rs9lcd", "radioshack-22-812", {}},
        {"voltcraft-vc96", "Voltcraft", "VC-96", "vc96", "voltcraft-vc96", {}},
        {"peaktech-3415", "PeakTech", "3415", "dtm0660", "peaktech-3415", {}},
        {"velleman-dvm4100", "Velleman", "DVM4100", "dtm0660", "velleman-dvm4100", {}},
        {"metrix-mx56c", "Metrix", "MX56C", "asycii", "metrix-mx56c", {}},
        {"brymen-bm25x", "Brymen", "BM25x", "bm25x", "brymen-bm25x", {}},
        {"bbcgm-2010", "BBC Goertz Metrawatt", "M2110", "m2110", "bbcgm-2010", {}},
        {"mastech-ms8250d", "MASTECH", "MS8250D", "ms8250d", "mastech-ms8250d", {}},
        {"mastech-ms2115b", "MASTECH", "MS2115B", "ms2115b", "mastech-ms2115b", {}},
        {"eevblog-121gw", "EEVblog", "121GW", "eev121gw", "eevblog-121gw", {}},
    };
    return list;
}

const FrameWriter *moreFrameWriter(std::string_view protocolId)
{
    static const std::vector<FrameWriter> writers = {
        writer(rs9lcd), writer(vc96), writer(dtm0660), writer(asycii), writer(bm25x),
        writer(m2110), writer(ms8250d), writer(ms2115b), writer(eev121gw),
    };
    // A linear search by id(). An id outside these nine returns null.
    for (const FrameWriter &w : writers)
        if (w.protocol->id() == protocolId)
            return &w;
    return nullptr;
}
