#pragma once

#include "protocol/Protocol.h"

#include <optional>
#include <string_view>

// One meter a user can choose: who made it, what it is called, and the
// protocol it speaks. Ids are stable (command line, settings files).
struct MeterModel
{
    std::string_view id;            // "uni-t-ut61e"
    std::string_view maker;         // "UNI-T"
    std::string_view model;         // "UT61E"
    std::string_view protocol;      // a Protocol::id()
    // The reference reader's driver for this model, where it has one.
    std::string_view referenceDriver;
    // Where the model's line differs from the protocol's usual one.
    std::optional<LineSettings> line;
    // The display's full scale where the model's differs from what the
    // protocol's frames tell (0: the decoder's countRange stands).
    int countRange = 0;
};
