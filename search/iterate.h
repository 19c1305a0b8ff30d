// Iterative deepening, the root search and the search's output lines; and the stop check that
// every node of the search polls.
#pragma once

#include <string>

#include "board/move.h"
#include "board/position.h"
#include "platform/clock.h"
#include "search/engine.h"
#include "search/limits.h"
#include "search/score.h"

void IterativeDeepening(Engine& e, SearchLimits limits, int startDepth, int alpha, int beta);
int SearchRoot(Engine& e, int alpha, int beta, int depth);
// The answer of an analysis, or of a pondering search, waits here until stop (or ponderhit).
void WaitForStop(Engine& e);
// A stop from outside the search: sets STOP_ASKED and ends the answer's wait.
void AskStop(Engine& e);

struct GameOverInfo {
    bool over;
    const char* result;
    const char* comment;
    int legalMoves;  // counting stops at 2
};
// Leaves the last legal move found in `bestMove`.
GameOverInfo CheckGameOver(Position& pos, Move& bestMove);

// `bound` marks a score that is only a bound (BOUND_LOWER or BOUND_UPPER; BOUND_EXACT for none);
// `multiPv` above 0 names the line's number; `fromTables` marks a line whose score is the
// tables' result.
void PrintInfo(Engine& e, int depth, int selDepth, int score, const Move* pv, int pvLength, Move fallback,
               int bound = BOUND_EXACT, int multiPv = 0, bool fromTables = false);
// With `ponder` not MOVE_NONE the line names it as the reply to expect.
void PrintBestMove(Move m, Move ponder = MOVE_NONE);
// Takes a ponderhit the command thread has passed on: the time limits count from it.
void TakePonderHit(Engine& e);
// The score part of an iteration-result line: " score cp N" or " score mate [-]N".
std::string ScoreText(int score);

// The stop check at every node. Only one kind of limit is in force: infinite, depth (tested
// between iterations), nodes, or time; the clock is read on every 1024th call only. A level's
// node budget holds beside any of them.
inline bool ShouldStop(Engine& e) {
    if (e.stopping()) return true;
    if (e.workerStop.load(std::memory_order_relaxed)) {
        e.setFlag(STOP_DECIDED);
        return true;
    }
    const SearchLimits& l = e.limits;
    if (l.levelNodes != 0 && e.nodes.load(std::memory_order_relaxed) >= l.levelNodes) {
        e.setFlag(STOP_DECIDED);
        return true;
    }
    if (l.infinite || l.depthLimit != 0) return false;
    if (l.nodeLimit != 0) {
        if (e.nodes.load(std::memory_order_relaxed) >= l.nodeLimit) e.setFlag(STOP_DECIDED);
        return e.stopping();
    }
    e.pollCount = (e.pollCount + 1) % 1024;
    if (e.pollCount != 0) return false;
    if (l.ponder) TakePonderHit(e);
    if ((e.flags.load(std::memory_order_relaxed) & TIME_LIMITED) && NowMs() - e.timeBase >= l.hardMs)
        e.setFlag(STOP_DECIDED);
    return e.stopping();
}
