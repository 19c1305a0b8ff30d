// Move ordering scores, lazy selection and the history tables behind them.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "board/makemove.h"
#include "search/engine.h"

constexpr int32_t SCORE_HASH_MOVE = 7000000;
constexpr int32_t SCORE_TACTICAL = 6000000;
constexpr int32_t SCORE_KILLER = 5000000;

struct HistoryScores {
    int32_t fromTo;
    int32_t counter;
    int32_t followup;
};

// The continuation-history rows for the moves one and two plies back, or null when that
// move is absent (before the root, or a null move).
struct ContinuationRows {
    int32_t (*counter)[64];
    int32_t (*followup)[64];
};

inline ContinuationRows continuationRows(Engine& e, int ply) {
    ContinuationRows rows{nullptr, nullptr};
    if (ply >= 1 && e.moveStack[ply - 1] != MOVE_NONE)
        rows.counter = e.counterHistory[e.pieceStack[ply - 1]][toSquare(e.moveStack[ply - 1])];
    if (ply >= 2 && e.moveStack[ply - 2] != MOVE_NONE)
        rows.followup = e.followupHistory[e.pieceStack[ply - 2]][toSquare(e.moveStack[ply - 2])];
    return rows;
}

// Histories can grow past 32 bits' comfort at very deep nodes; their arithmetic wraps like
// 32-bit machine integers instead of overflowing.
inline int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Returns how many of the moves are tactical.
inline int ScoreMoves(Engine& e, MoveList& list, Move hashMove, int ply) {
    ContinuationRows rows = continuationRows(e, ply);
    const int32_t (*fromTo)[64] = e.history[e.position.sideToMove];
    const Move killer0 = e.killers[ply][0], killer1 = e.killers[ply][1];
    MoveEntry* entries = list.entries;
    const int count = static_cast<int>(list.count);
    int tactical = 0;
    for (int j = 0; j < count; j++) {
        Move m = entries[j].move;
        tactical += isTactical(m);
        if (m == hashMove && hashMove != MOVE_NONE) {
            entries[j].score = SCORE_HASH_MOVE;
            std::swap(entries[j], entries[0]);
        } else if (isTactical(m)) {
            entries[j].score = SCORE_TACTICAL + 10 * (PieceValues[capturedOf(m)] + PieceValues[promotionOf(m)]) -
                               PieceValues[pieceOf(m)];
        } else if (m == killer0 || m == killer1) {
            entries[j].score = SCORE_KILLER;
        } else {
            int64_t s = 100 * static_cast<int64_t>(fromTo[fromSquare(m)][toSquare(m)]);
            if (rows.counter) s += rows.counter[pieceOf(m)][toSquare(m)];
            if (rows.followup) s += rows.followup[pieceOf(m)][toSquare(m)];
            entries[j].score = wrap32(s);
        }
    }
    return tactical;
}

// One selection step: ties keep the earlier entry.
inline Move PickMove(MoveList& list, int i) {
    MoveEntry* entries = list.entries;
    if (i == 0 && entries[0].score == SCORE_HASH_MOVE) return entries[0].move;
    const int count = static_cast<int>(list.count);
    // The leader stays in a register; each entry that beats it trades places with it. About
    // every other entry wins, so the trade is done with masks: a branch would mispredict.
    static_assert(sizeof(MoveEntry) == sizeof(uint64_t));
    uint64_t best;
    std::memcpy(&best, &entries[i], sizeof best);
    int32_t bestScore = entries[i].score;
    for (int j = i + 1; j < count; j++) {
        uint64_t next;
        std::memcpy(&next, &entries[j], sizeof next);
        const int32_t nextScore = entries[j].score;
        const uint64_t trade = (best ^ next) & -static_cast<uint64_t>(nextScore > bestScore);
        const uint64_t stays = next ^ trade;
        std::memcpy(&entries[j], &stays, sizeof stays);
        best ^= trade;
        bestScore = nextScore > bestScore ? nextScore : bestScore;
    }
    std::memcpy(&entries[i], &best, sizeof best);
    return entries[i].move;
}

// With the node's continuation rows, which stay the same throughout its move loop.
inline HistoryScores GetHistoryScores(const Engine& e, const ContinuationRows& rows, Move m) {
    HistoryScores h;
    h.fromTo = e.history[colorOf(pieceOf(m))][fromSquare(m)][toSquare(m)];
    h.counter = rows.counter ? rows.counter[pieceOf(m)][toSquare(m)] : 0;
    h.followup = rows.followup ? rows.followup[pieceOf(m)][toSquare(m)] : 0;
    return h;
}

// A cut-off move becomes the ply's newer killer and the old one moves to the second slot.
// The caller decides which moves qualify: the tree keeps quiet promotions, the root does not.
inline void pushKiller(Engine& e, int ply, Move m) {
    if (m == e.killers[ply][0]) return;
    e.killers[ply][1] = e.killers[ply][0];
    e.killers[ply][0] = m;
}

// Rewards the last move of `quiets` and penalises the others, in search order.
void UpdateHistories(Engine& e, const Move* quiets, int count, int ply, int bonus);
