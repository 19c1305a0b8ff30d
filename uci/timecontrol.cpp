#include "uci/timecontrol.h"

#include <algorithm>

#include "uci/tokens.h"

namespace {

// A negative time would turn into days of search in the unsigned fields; the protocol has
// no meaning for it, so it reads as 0. Counts keep their sign in the bits: a depth is
// compared as signed, so a negative one searches one iteration.
uint32_t readValue(const std::string& text, bool isTime) {
    int value = ReadNumber(text);
    return isTime && value < 0 ? 0 : static_cast<uint32_t>(value);
}

void computeLimits(TimeControl& tc) {
    if (tc.moveTime != 0) {
        tc.softMs = tc.hardMs = tc.moveTime;
        return;
    }
    // Keep 100 ms in hand for the interface's own delays, unless the clock is nearly out.
    const bool reserve = tc.ownTime > 200;
    if (reserve) tc.ownTime -= 100;
    const uint32_t t = tc.ownTime;
    // The increment arrives only after the move, so no limit reaches past what is left on
    // the clock: past the reserve, or past half of a nearly empty clock.
    const uint32_t cap = reserve ? t : t / 2;
    // A lead on the clock may be spent faster.
    const uint32_t bonus = t > tc.opponentTime ? (t - tc.opponentTime) / 10 : 0;
    if (tc.movesToGo != 0) {
        const uint32_t x = t / tc.movesToGo + bonus + tc.increment / 2;
        if (tc.movesToGo == 1) {
            tc.hardMs = std::min(cap, x / 2);
        } else {
            // x stays below 2.4e9 for int-sized inputs, so 1.5 x fits 32 bits.
            const uint32_t y = static_cast<uint32_t>(std::min(x * 1.5, 4294967295.0));
            tc.hardMs = std::min(cap, y);
        }
        tc.softMs = tc.hardMs / 2;
    } else {
        const uint32_t x = tc.increment / 2 + t / 4 + bonus;
        tc.hardMs = std::min(cap, x);
        tc.softMs = std::min(cap, x / 12);
    }
}

}  // namespace

bool FillTimeControl(TimeControl& tc, const std::vector<std::string>& tokens, bool whiteToMove) {
    tc = TimeControl{};
    for (size_t i = 1; i < tokens.size(); i++) {
        const std::string& word = tokens[i];
        if (word == "infinite") {
            tc.infinite = true;
            break;
        }
        // Which field the value goes to, and whether reading ends after it. The opponent's
        // increment is skipped like an unknown word.
        uint32_t* field = nullptr;
        bool last = false;
        bool isTime = true;
        if (word == "depth") {
            field = &tc.depthLimit;
            last = true;
            isTime = false;
        } else if (word == "nodes") {
            field = &tc.nodeLimit;
            last = true;
            isTime = false;
        } else if (word == "movetime") {
            field = &tc.moveTime;
            last = true;
        } else if (word == "movestogo") {
            field = &tc.movesToGo;
            isTime = false;
        } else if (word == "wtime") {
            field = whiteToMove ? &tc.ownTime : &tc.opponentTime;
        } else if (word == "btime") {
            field = whiteToMove ? &tc.opponentTime : &tc.ownTime;
        } else if ((word == "winc" && whiteToMove) || (word == "binc" && !whiteToMove)) {
            field = &tc.increment;
        }
        if (field == nullptr) continue;
        if (i + 1 == tokens.size()) return false;
        *field = readValue(tokens[++i], isTime);
        if (last) break;
    }
    computeLimits(tc);
    return true;
}
