#pragma once

#include <cstdint>
#include <functional>

// How far a long operation has come: called with (done, total) as it goes,
// and a false answer asks it to stop where it safely can. A negative `done`
// means the work cannot be measured (one long engine call over `total`
// rows). Core code reports through it; the window turns it into a dialog.
using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;
