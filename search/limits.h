// The limits one search runs under; the front end works them out from the go command.
#pragma once

#include <cstdint>

// Only one kind is in force: infinite, a depth (tested between iterations), a node count, or
// time, where the soft limit is tested after each iteration and the hard one inside it.
struct SearchLimits {
    uint32_t softMs = 0;
    uint32_t hardMs = 0;
    bool infinite = false;
    uint32_t depthLimit = 0;
    uint32_t nodeLimit = 0;
};
