// The limits of one search, filled from the words of a go command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TimeControl {
    uint32_t softMs = 0;
    uint32_t hardMs = 0;
    bool infinite = false;
    uint32_t moveTime = 0;
    uint32_t increment = 0;
    uint32_t movesToGo = 0;
    uint32_t depthLimit = 0;
    uint32_t nodeLimit = 0;
    uint32_t ownTime = 0;
    uint32_t opponentTime = 0;
};

// Fills `tc` from the go tokens (token 0 is "go"); false when a word lacks its value.
bool FillTimeControl(TimeControl& tc, const std::vector<std::string>& tokens, bool whiteToMove);
