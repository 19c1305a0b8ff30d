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

// The words of a go command: a searchmoves list runs up to the next of them.
bool isGoWord(const std::string& word) {
    static const char* const Words[] = {"searchmoves", "ponder", "wtime", "btime", "winc", "binc", "movestogo",
                                        "depth", "nodes", "mate", "movetime", "infinite"};
    for (const char* w : Words)
        if (word == w) return true;
    return false;
}

void computeLimits(TimeControl& tc, uint32_t overheadMs) {
    if (tc.moveTime != 0) {
        tc.softMs = tc.hardMs = tc.moveTime;
        return;
    }
    // Keep the overhead in hand for the interface's own delays, unless the clock is nearly out.
    const bool reserve = tc.ownTime > 2 * static_cast<uint64_t>(overheadMs);
    if (reserve) tc.ownTime -= overheadMs;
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

bool FillTimeControl(TimeControl& tc, const std::vector<std::string>& tokens, bool whiteToMove, uint32_t overheadMs) {
    tc = TimeControl{};
    // After infinite, depth, nodes or movetime the clock words are no longer read; ponder,
    // mate and searchmoves are, since an interface may send them after any of those.
    bool clockRead = false;
    bool clockGiven = false;
    for (size_t i = 1; i < tokens.size(); i++) {
        const std::string& word = tokens[i];
        if (word == "ponder") {
            tc.ponder = true;
            continue;
        }
        if (word == "searchmoves") {
            while (i + 1 < tokens.size() && !isGoWord(tokens[i + 1])) tc.searchMoveTexts.push_back(tokens[++i]);
            continue;
        }
        if (word == "mate") {
            if (i + 1 == tokens.size()) return false;
            tc.mateLimit = readValue(tokens[++i], true);  // a mate in fewer than one move is none
            continue;
        }
        if (clockRead) continue;
        if (word == "infinite") {
            tc.infinite = true;
            clockRead = true;
            continue;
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
            clockGiven = true;
        } else if (word == "movestogo") {
            field = &tc.movesToGo;
            isTime = false;
        } else if (word == "wtime") {
            field = whiteToMove ? &tc.ownTime : &tc.opponentTime;
            clockGiven = true;
        } else if (word == "btime") {
            field = whiteToMove ? &tc.opponentTime : &tc.ownTime;
            clockGiven = true;
        } else if ((word == "winc" && whiteToMove) || (word == "binc" && !whiteToMove)) {
            field = &tc.increment;
        }
        if (field == nullptr) continue;
        if (i + 1 == tokens.size()) return false;
        *field = readValue(tokens[++i], isTime);
        if (last) clockRead = true;
    }
    tc.untimed = tc.mateLimit != 0 && !clockGiven;
    computeLimits(tc, overheadMs);
    return true;
}
