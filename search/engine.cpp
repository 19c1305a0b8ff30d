/*
 * Sets up, tears down and clears the state a searcher keeps between searches. The constructor
 * zeroes the per-ply and ordering arrays and fills the reduction table that late-move reductions
 * read. The clearing functions take the main engine and reach the others through its `workers`
 * list. They take no lock and the arrays are not atomic, so no search may be running meanwhile.
 */
#include "search/engine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/largepages.h"
#include "search/iterate.h"
#include "search/workers.h"

bool SearchOutputQuiet = false;

void* Engine::operator new(size_t bytes) {
    void* p = AllocateLargePages(bytes);
    // A throwing operator new must not return null, as the constructor would then run on it.
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void Engine::operator delete(void* p, size_t bytes) { ReleaseLargePages(p, bytes); }

Engine::Engine() : attackMap(std::make_unique<AttackMap>()) {
    std::memset(moveLists, 0, sizeof(moveLists));
    std::memset(pv, 0, sizeof(pv));
    std::memset(pvLength, 0, sizeof(pvLength));
    std::memset(killers, 0, sizeof(killers));
    std::memset(history, 0, sizeof(history));
    std::memset(moveStack, 0, sizeof(moveStack));
    std::memset(pieceStack, 0, sizeof(pieceStack));
    std::memset(evalStack, 0, sizeof(evalStack));
    std::memset(counterHistory, 0, sizeof(counterHistory));
    std::memset(followupHistory, 0, sizeof(followupHistory));
    std::memset(quietMoves, 0, sizeof(quietMoves));
    std::memset(reductions, 0, sizeof(reductions));
    // Row and column 0 keep their zeros, as log(0) is not finite. The cast truncates: depth 8,
    // move 8 gives 4.32 / 2.25 + 0.75 = 2.67, stored as 2; depth 1 or move 1 gives 0.
    for (int d = 1; d < 64; d++)
        for (int m = 1; m < 64; m++)
            reductions[d][m] = static_cast<int32_t>(std::log(d) * std::log(m) / 2.25 + 0.75);
    limits.softMs = 1000;
    limits.hardMs = 1000;
}

// Members go in reverse declaration order after the body: the worker signal and lock, the
// workers, their thread handles, the attack map, the search lock, the search thread.
Engine::~Engine() {
    StopWorkerThreads(*this);
    // The product never gets here with a search thread (the loop returns only before the
    // first go), but a joinable handle must not be destroyed.
    if (searchThread.joinable()) {
        workerQuit.store(1, std::memory_order_relaxed);
        workerStop.store(1, std::memory_order_relaxed);
        AskStop(*this);
        {
            // Storing under the lock keeps a thread that tests jobDepth under it from missing the
            // signal between its test and its sleep.
            std::lock_guard<std::mutex> lock(workerLock);
            jobDepth.store(1, std::memory_order_relaxed);
        }
        workerSignal.notify_one();
        searchThread.join();
    }
}

void ClearHistory(Engine& main) {
    std::memset(main.history, 0, sizeof(main.history));
    for (auto& w : main.workers) std::memset(w->history, 0, sizeof(w->history));
}

void ClearKillers(Engine& main) {
    std::memset(main.killers, 0, sizeof(main.killers));
    for (auto& w : main.workers) std::memset(w->killers, 0, sizeof(w->killers));
}

namespace {

// The reductions are left alone: they depend on depth and move number, not on the game.
void clearStacks(Engine& e) {
    std::memset(e.moveStack, 0, sizeof(e.moveStack));
    std::memset(e.pieceStack, 0, sizeof(e.pieceStack));
    std::memset(e.counterHistory, 0, sizeof(e.counterHistory));
    std::memset(e.followupHistory, 0, sizeof(e.followupHistory));
    std::memset(e.evalStack, 0, sizeof(e.evalStack));
}

}  // namespace

void ResetForNewGame(Engine& main) {
    ClearHistory(main);
    ClearKillers(main);
    clearStacks(main);
    for (auto& w : main.workers) clearStacks(*w);
}

void ClearPawnCaches(Engine& main) {
    // Only the key is reset; the rest of each entry keeps its old content.
    for (PawnEntry& entry : main.position.pawnTable.entries) entry.key = 0;
    for (auto& w : main.workers)
        for (PawnEntry& entry : w->position.pawnTable.entries) entry.key = 0;
}
