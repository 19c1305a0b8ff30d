// The limits one search runs under; the front end works them out from the go command.
#pragma once

#include <cstdint>

#include "board/move.h"

// Only one kind is in force: infinite, a depth (tested between iterations), a node count, or
// time, where the soft limit is tested after each iteration and the hard one inside it.
struct SearchLimits {
    uint32_t softMs = 0;
    uint32_t hardMs = 0;
    bool infinite = false;
    uint32_t depthLimit = 0;
    uint32_t nodeLimit = 0;
    // A mate search with no clock words has no time limit: it runs until the mate or a stop.
    bool untimed = false;
    // Ends the search once an iteration proves a mate in this many moves or fewer; 0: none.
    uint32_t mateLimit = 0;
    // Searches without a time limit until ponderhit, which puts the time limits in force.
    bool ponder = false;
    // The least remaining depth at which the tree probes a position with as many pieces as the
    // largest table; the search sets it at its start, so that each node reads a field of its own.
    int32_t syzygyProbeDepth = 0;
    // A level's node budget (UCI_LimitStrength), in force alongside the other limits once the
    // first iteration is complete; 0: none.
    uint32_t levelNodes = 0;
    // The root moves the search is limited to; none listed: every legal move.
    uint32_t searchMoveCount = 0;
    Move searchMoves[MAX_MOVES];
};
