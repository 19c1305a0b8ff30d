// One complete searcher: its position, per-ply stacks, ordering tables and counters.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "board/movegen.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/level.h"
#include "search/limits.h"
#include "search/ponder.h"
#include "search/score.h"

constexpr int MAX_PLY = 128;
// No node goes deeper than ply MAX_PLY - 1 (the ply limit of the searches), so the spare
// entries of the per-ply stacks past MAX_PLY are never reached; they are a margin only.
constexpr int STACK_SIZE = MAX_PLY + 4;

// TABLE_ROOT: the tables decided the root and the search, over the moves that keep their
// result, looks for a mate; the tree does not probe, as its cut-offs would hide one.
enum SearchFlags : uint8_t {
    STOP_ASKED = 1,
    STOP_DECIDED = 2,
    TIME_LIMITED = 4,
    INFINITE = 8,
    TABLE_ROOT = 16
};

// A move the root may play: a legal one, kept by searchmoves and by the tables. `taken` marks the
// move of a line above the one being searched, which that line leaves out.
struct RootMove {
    Move move = MOVE_NONE;
    bool taken = false;
};

// One line of the root: its first move, the last score it got, the moves that follow and the
// window its next search opens with.
struct RootLine {
    Move move = MOVE_NONE;
    int32_t score = 0;
    int32_t selDepth = 0;
    int32_t pvLength = 0;
    int32_t alpha = -SCORE_INF;
    int32_t beta = SCORE_INF;
    Move pv[MAX_PLY];
};

struct Engine {
    // Counters and control.
    std::atomic<uint64_t> nodes{0};
    std::atomic<uint64_t> tbHits{0};
    int64_t pollCount = 1023;
    uint32_t startTime = 0;
    // Where the hard time limit counts from: the start, or the ponderhit of a pondering search.
    uint32_t timeBase = 0;
    std::atomic<uint8_t> flags{0};
    int32_t rootDepth = 0;
    int32_t selDepth = 0;

    // Per-ply storage and move-ordering tables; ply 0 is the root.
    MoveList moveLists[MAX_PLY];
    Move pv[MAX_PLY][MAX_PLY];
    int32_t pvLength[MAX_PLY];
    Move killers[MAX_PLY][2];
    int32_t history[2][64][64];
    Move moveStack[STACK_SIZE];
    uint8_t pieceStack[STACK_SIZE];
    int32_t evalStack[STACK_SIZE];
    int32_t counterHistory[14][64][14][64];
    int32_t followupHistory[14][64][14][64];
    int32_t reductions[64][64];
    // The quiet moves searched so far at each ply, in search order; fixed storage so that
    // no node allocates.
    Move quietMoves[MAX_PLY][MAX_MOVES];

    // Limits, output and evaluation support.
    SearchLimits limits;
    std::thread searchThread;
    std::mutex searchLock;
    std::unique_ptr<AttackMap> attackMap;
    uint8_t isMain = 0;
    Position position;

    // Workers and jobs; empty in a worker.
    uint32_t workerCount = 0;
    std::vector<std::thread> workerThreads;
    std::vector<std::unique_ptr<Engine>> workers;
    std::mutex workerLock;
    std::condition_variable workerSignal;
    std::atomic<int32_t> jobDepth{0};
    int32_t jobAlpha = -SCORE_INF;
    int32_t jobBeta = SCORE_INF;
    Move bestMove = MOVE_NONE;
    // The reply the best move's line expects, for the ponder word of the best-move line.
    Move ponderMove = MOVE_NONE;
    // The score of the line the best move came from.
    int32_t bestScore = -SCORE_INF;
    // A go ponder search's wait for its ponderhit; no time limit is in force meanwhile.
    Ponder ponder;

    // The root's moves, built once per search (a worker is given the main search's), and its
    // lines: with MultiPV above 1 each line is searched without the moves of the lines above
    // it. `rootLine` is the one being searched. `rootNarrowed`: the moves are those searchmoves
    // or the tables kept, which may leave legal ones out.
    RootMove rootMoves[MAX_MOVES];
    int32_t rootMoveCount = 0;
    bool rootNarrowed = false;
    RootLine rootLines[MAX_MOVES];
    int32_t rootLineCount = 0;
    // With TABLE_ROOT set: the tables' score of the moves searched, which the lines show unless
    // the search proves a mate.
    int32_t tableRootScore = 0;
    int32_t rootLine = 0;
    // A search at a level (UCI_LimitStrength): what the level does, and its random state, which
    // each new game seeds.
    bool levelActive = false;
    LevelPlay level{};
    uint64_t levelState = 1;
    std::atomic<uint8_t> workerStop{0};
    std::atomic<uint8_t> workerQuit{0};
    // A worker's counters are written by its own thread alone (no locked increments in the
    // tree); the main search thread collects them by difference against these, which it
    // alone writes.
    uint64_t nodesCollected = 0;
    uint64_t tbHitsCollected = 0;

    Engine();
    ~Engine();
    // An engine spans megabytes (histories, pawn cache) that the search reads all over;
    // it is placed on large pages where the system has them.
    static void* operator new(size_t bytes);
    static void operator delete(void* p, size_t bytes);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool stopping() const {
        return (flags.load(std::memory_order_relaxed) & (STOP_ASKED | STOP_DECIDED)) != 0;
    }
    void setFlag(uint8_t bit) { flags.fetch_or(bit, std::memory_order_relaxed); }
    // Single-writer counters: a relaxed load and store, not a locked add.
    void countNode() { nodes.store(nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    void countTbHit() { tbHits.store(tbHits.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
};

// The line of `ply` becomes the move followed by the line its child left at ply + 1.
inline void updatePv(Engine& e, int ply, Move m) {
    e.pv[ply][0] = m;
    const int childLength = e.pvLength[ply + 1];
    std::memcpy(&e.pv[ply][1], e.pv[ply + 1], sizeof(Move) * childLength);
    e.pvLength[ply] = childLength + 1;
}

void ClearHistory(Engine& main);
void ClearKillers(Engine& main);
void ResetForNewGame(Engine& main);
// Empties the pawn caches of the main engine and of every worker.
void ClearPawnCaches(Engine& main);

// Process-wide switch that silences every search output line (the benchmark sets it before
// searching); the search itself runs unchanged.
extern bool SearchOutputQuiet;
