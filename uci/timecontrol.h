// The words of a go command and the search limits worked out from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/limits.h"
#include "search/settings.h"

// The search reads only the SearchLimits part; the clock words stay with the front end.
struct TimeControl : SearchLimits {
    uint32_t moveTime = 0;
    uint32_t increment = 0;
    uint32_t movesToGo = 0;
    uint32_t ownTime = 0;
    uint32_t opponentTime = 0;
    // The texts after "searchmoves", for the handler to turn into moves of the position.
    std::vector<std::string> searchMoveTexts;
};

// Fills `tc` from the go tokens (token 0 is "go"); false when a word lacks its value.
// `overheadMs` is the reserve the time limits keep for the interface's own delays.
bool FillTimeControl(TimeControl& tc, const std::vector<std::string>& tokens, bool whiteToMove,
                     uint32_t overheadMs = MOVE_OVERHEAD_DEFAULT);
