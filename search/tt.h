// The one process-wide transposition table, shared by all search threads without locks.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/move.h"
#include "board/position.h"
#include "search/score.h"

// Both words are relaxed atomics; a slot torn by two writers fails the key check.
struct TTEntry {
    std::atomic<uint64_t> data;
    std::atomic<uint64_t> check;
};
static_assert(sizeof(TTEntry) == 16);
static_assert(std::atomic<uint64_t>::is_always_lock_free);

// entries, entryCount and age change only on the command thread while no search runs.
struct TranspositionTable {
    TTEntry* entries = nullptr;
    int64_t entryCount = 0;
    int32_t age = 0;
    // False while every slot is still zero, so a clear can be skipped; the first store sets it.
    std::atomic<bool> written{false};
};

extern TranspositionTable TT;

struct TTHit {
    Move move;
    int depth;
    int bound;
    int score;
};

// Slots per MiB of the Hash option.
constexpr int64_t TT_ENTRIES_PER_MIB = 65536;

// Replaces the slots with `count` zeroed ones, their memory faulted in over `threads` threads; on
// failure keeps the old table and returns false.
bool AllocateTT(int64_t count, int threads = 1);
// Zeroes every slot, shared out over `threads` threads, and resets the age.
void ClearTT(int threads = 1);
inline void AgeTT() { TT.age += 1; }

// Mate-score conversion between root-relative and node-relative scores: mates are stored
// counted from the node so that they stay valid at any ply.
inline int ScoreToTT(int score, int ply) {
    if (score >= SCORE_MATE_BOUND && score <= SCORE_MATE) score += ply;
    if (score >= -SCORE_MATE && score <= -SCORE_MATE_BOUND) score -= ply;
    return score;
}

inline int ScoreFromTT(int score, int ply) {
    if (score >= SCORE_MATE_BOUND && score <= SCORE_MATE) score -= ply;
    if (score >= -SCORE_MATE && score <= -SCORE_MATE_BOUND) score += ply;
    return score;
}

inline TTEntry& ttSlot(uint64_t key) {
    uint64_t n = static_cast<uint64_t>(TT.entryCount);
    // Same remainder either way; the mask spares the division for power-of-two sizes.
    uint64_t index = (n & (n - 1)) == 0 ? key & (n - 1) : key % n;
    return TT.entries[index];
}

// Starts loading a slot that is about to be probed, so the miss overlaps other work.
inline void PrefetchTT(uint64_t key) {
    if (TT.entryCount > 0) __builtin_prefetch(&ttSlot(key));
}

// Before a move is made: the slot and the pawn entry that its child position will read. The
// key is worked out from the move alone; for the few moves where that guess is off (castling,
// lost castling rights) the prefetch after makeMove still covers it, so only time is at stake.
// Always inlined: GCC takes a function whose only effect is a prefetch for one without
// effects, and drops the calls to it.
[[gnu::always_inline]] inline void PrefetchChild(const Position& pos, Move m) {
    const int from = fromSquare(m), to = toSquare(m), piece = pieceOf(m);
    const int captured = capturedOf(m), promotion = promotionOf(m);
    const int placed = promotion ? promotion : piece;
    uint64_t key = pos.pieceKey ^ PieceKeys[from][piece] ^ PieceKeys[to][placed];
    uint32_t pawnKey = pos.pawnKey ^ PawnKeys[from][piece] ^ PawnKeys[to][placed];
    if (captured) {
        // An en-passant capture takes the pawn beside the target square.
        const int taken = to == pos.epSquare ? (to ^ 8) : to;
        key ^= PieceKeys[taken][captured];
        pawnKey ^= PawnKeys[taken][captured];
    }
    const int ep = (typeOf(piece) == PAWN && (from ^ to) == 16) ? (from + to) / 2 : NO_SQUARE;
    key ^= SideKeys[pos.sideToMove ^ 1] ^ EnPassantKeys[ep] ^ CastlingKeys[pos.castling];
    if (TT.entryCount > 0) __builtin_prefetch(&ttSlot(key));
    if (pawnKey != pos.pawnKey) {
        const PawnEntry* entry = &pos.pawnTable.entries[pawnKey & (PAWN_TABLE_SIZE - 1)];
        __builtin_prefetch(entry);
        __builtin_prefetch(reinterpret_cast<const char*>(entry + 1) - 1);
    }
}

// Whether a stored bound settles the score of a node searched with this window.
inline bool ttCutoff(const TTHit& hit, int alpha, int beta) {
    return hit.bound == BOUND_EXACT || (hit.bound == BOUND_LOWER && hit.score >= beta) ||
           (hit.bound == BOUND_UPPER && hit.score <= alpha);
}

inline bool ProbeTT(uint64_t key, int ply, TTHit& hit) {
    if (TT.entryCount <= 0) return false;
    TTEntry& slot = ttSlot(key);
    uint64_t data = slot.data.load(std::memory_order_relaxed);
    uint64_t check = slot.check.load(std::memory_order_relaxed);
    if ((data ^ check) != key) return false;
    hit.move = static_cast<Move>((data >> 30) & 0xFFFFFF);
    hit.depth = static_cast<int>((data >> 22) & 0xFF);
    hit.bound = static_cast<int>((data >> 54) & 3);
    hit.score = ScoreFromTT(static_cast<int>(data & 0x1FFFF) - 65536, ply);
    return true;
}

inline bool StoreTT(Move move, int score, int depth, int ply, int bound, uint64_t key) {
    // A stopped search's score, or anything as large, is never stored.
    if (score >= SCORE_INF || score <= -SCORE_INF || TT.entryCount <= 0) return false;
    TTEntry& slot = ttSlot(key);
    uint64_t d = static_cast<uint64_t>(depth) & 0xFF;
    uint64_t age = static_cast<uint64_t>(TT.age) & 0xFF;
    // Read on every store but written once per table, so its cache line stays shared.
    if (!TT.written.load(std::memory_order_relaxed)) TT.written.store(true, std::memory_order_relaxed);
    uint64_t old = slot.data.load(std::memory_order_relaxed);
    // A deeper entry written during this search stays; anything older is fair game.
    if (d < ((old >> 22) & 0xFF) && (old >> 56) == age) return false;
    uint64_t data = static_cast<uint64_t>(ScoreToTT(score, ply) + 65536) | d << 22 |
                    static_cast<uint64_t>(move & 0xFFFFFF) << 30 | static_cast<uint64_t>(bound & 3) << 54 |
                    age << 56;
    slot.data.store(data, std::memory_order_relaxed);
    slot.check.store(key ^ data, std::memory_order_relaxed);
    return true;
}
