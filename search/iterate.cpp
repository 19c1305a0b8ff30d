// Iterative deepening, the root search and the search's output lines.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/makemove.h"
#include "board/console.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "search/engine.h"
#include "search/ordering.h"
#include "search/tablebase.h"
#include "search/tt.h"

namespace {

constexpr int ASPIRATION_WINDOW = 15;
constexpr uint32_t PROGRESS_AFTER_MS = 2000;  // root moves are announced once a search gets long
constexpr uint32_t SPEED_AFTER_MS = 5000;
// Waking the workers and stopping them again costs the main search its processor for a
// while: tens of milliseconds on a loaded machine. A search on the clock takes them on only
// while its hard limit leaves more than that.
constexpr uint32_t WORKERS_MIN_ROOM_MS = 50;

void writeLines(const std::string& text) {
    if (!SearchOutputQuiet) WriteLine(text);
}

uint32_t elapsedMs(const Engine& e) { return NowMs() - e.startTime; }

bool timeLimited(const SearchLimits& l) { return !l.infinite && l.depthLimit == 0 && l.nodeLimit == 0; }

// Adds what each worker counted since the last collection to the main counters.
void collectWorkerCounts(Engine& main) {
    for (auto& w : main.workers) {
        uint64_t n = w->nodes.load(std::memory_order_relaxed);
        uint64_t t = w->tbHits.load(std::memory_order_relaxed);
        main.nodes.store(main.nodes.load(std::memory_order_relaxed) + (n - w->nodesCollected),
                         std::memory_order_relaxed);
        main.tbHits.store(main.tbHits.load(std::memory_order_relaxed) + (t - w->tbHitsCollected),
                          std::memory_order_relaxed);
        w->nodesCollected = n;
        w->tbHitsCollected = t;
    }
}

void printGameOver(const GameOverInfo& g) {
    writeLines(std::string(g.result) + " " + g.comment + "\n");
}

}  // namespace

std::string ScoreText(int score) {
    int magnitude = std::abs(score);
    if (magnitude < SCORE_MATE_REPORT) return " score cp " + std::to_string(score);
    int moves = (SCORE_MATE - magnitude + 1) / 2;
    return std::string(" score mate") + (score < 0 ? " -" : " ") + std::to_string(moves);
}

void PrintInfo(Engine& e, int depth, int selDepth, int score, const Move* pv, int pvLength, Move fallback) {
    std::string line = "info depth " + std::to_string(depth) + " seldepth " + std::to_string(selDepth) +
                       ScoreText(score) + " time " + std::to_string(elapsedMs(e)) + " nodes " +
                       std::to_string(e.nodes.load(std::memory_order_relaxed)) + " tbhits " +
                       std::to_string(e.tbHits.load(std::memory_order_relaxed)) + " pv";
    if (pvLength > 0) {
        for (int i = 0; i < pvLength; i++) {
            line += ' ';
            line += moveToText(pv[i]);
        }
    } else {
        line += ' ';
        line += moveToText(fallback);
    }
    writeLines(line);
}

void PrintBestMove(Move m) { writeLines("bestmove " + moveToText(m)); }

void WaitForStop(Engine& e) {
    if (!e.isMain) return;
    if (!(e.flags.load(std::memory_order_relaxed) & INFINITE)) return;
    while (!e.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

GameOverInfo CheckGameOver(Position& pos, Move& bestMove) {
    GameOverInfo g{false, "", "", 0};
    MoveList list;
    generateAll(pos, list);
    for (uint64_t i = 0; i < list.count && g.legalMoves < 2; i++) {
        Move m = list.entries[i].move;
        if (!makeMove(pos, m)) continue;
        unmakeMove(pos);
        bestMove = m;
        g.legalMoves++;
    }
    auto over = [&g](const char* result, const char* comment) {
        g.over = true;
        g.result = result;
        g.comment = comment;
        return g;
    };
    if (isDeadPosition(pos)) return over("1/2-1/2", "{Insufficient material}");
    if (g.legalMoves == 0) {
        if (inCheck(pos)) return pos.sideToMove == BLACK ? over("1-0", "{White mates}") : over("0-1", "{Black mates}");
        return over("1/2-1/2", "{Stalemate}");
    }
    if (pos.fifty >= 100) return over("1/2-1/2", "{Fifty moves rule}");
    if (repetitionCount(pos) >= 3) return over("1/2-1/2", "{Threefold repetition}");
    return g;
}

int SearchRoot(Engine& e, int alpha, int beta, int depth) {
    Position& pos = e.position;

    // 1. Node state.
    e.pvLength[0] = 0;
    int legalMoves = 0, quietCount = 0;
    Move bestMove = MOVE_NONE;
    int bound = BOUND_UPPER;
    const bool checked = inCheck(pos);

    // 2. The previous iteration's first move goes first; the root does not read the table.
    const Move hashMove = e.pv[0][0];

    // 3. Moves and scores.
    MoveList& list = e.moveLists[0];
    if (checked) {
        generateEvasions(pos, list);
    } else {
        notePinSquares(pos);
        generateAll(pos, list);
    }
    ScoreMoves(e, list, hashMove, 0);

    // 4. Workers take equal-scored first moves in the opposite order, to spread the threads.
    if (!e.isMain && depth == 1 && list.count >= 2) std::reverse(list.entries, list.entries + list.count);

    // 5. Move loop.
    Move* quiets = e.quietMoves[0];
    bool stopped = false;
    const int count = static_cast<int>(list.count);
    for (int i = 0; i < count; i++) {
        // 5.1 The root polls for its children at ply 1.
        if (depth != 1 && ShouldStop(e)) {
            stopped = true;
            break;
        }

        // 5.2 Pick; the last move of the game.
        const Move move = PickMove(list, i);
        const Move previous = pos.undoCount > 0 ? pos.undoStack[pos.undoCount - 1].move : MOVE_NONE;

        // 5.3 Make it.
        if (!makeMove(pos, move)) continue;
        if (isQuiet(move)) quiets[quietCount++] = move;
        e.countNode();
        legalMoves++;
        e.moveStack[0] = move;
        e.pieceStack[0] = static_cast<uint8_t>(pieceOf(move));

        // 5.4 Progress.
        if (e.isMain && elapsedMs(e) > PROGRESS_AFTER_MS)
            writeLines("info depth " + std::to_string(depth) + " currmove " + moveToText(move) + " currmovenumber " +
                       std::to_string(legalMoves));

        // 5.5 Check and recapture extensions.
        const bool extend = checked || (beta - alpha > 1 && previous != MOVE_NONE && isCapture(previous) &&
                                        toSquare(move) == toSquare(previous));
        const int newDepth = extend ? depth : depth - 1;

        // 5.6 Search; root moves are never reduced.
        int s;
        if (legalMoves == 1) {
            s = -AlphaBeta(e, -beta, -alpha, newDepth, 1, false, true);
        } else {
            s = -AlphaBeta(e, -alpha - 1, -alpha, newDepth, 1, false, true);
            if (s > alpha && s < beta) s = -AlphaBeta(e, -beta, -alpha, newDepth, 1, false, true);
        }

        // 5.7 Unmake; stop.
        unmakeMove(pos);
        if (e.stopping()) {
            stopped = true;
            break;
        }

        // 5.8 New best move.
        if (s > alpha) {
            alpha = s;
            bestMove = move;
            bound = BOUND_EXACT;
            updatePv(e, 0, move);
            UpdateHistories(e, quiets, quietCount, 0, depth * depth);
        }

        // 5.9 Cut-off; root killers take only moves that neither capture nor promote.
        if (alpha >= beta) {
            bound = BOUND_LOWER;
            if (isQuiet(move)) pushKiller(e, 0, move);
            break;
        }
    }

    // 6. Result.
    int result;
    if (stopped) result = SCORE_STOPPED;
    else if (legalMoves > 0) result = alpha;
    else result = checked ? -SCORE_MATE : SCORE_DRAW;

    // 7. Store.
    if (std::abs(result) < SCORE_INF) StoreTT(bestMove, result, depth, 0, bound, positionKey(pos));
    return result;
}

void IterativeDeepening(Engine& e, SearchLimits limits, int startDepth, int alpha, int beta) {
    // 1. Held until the best move has been printed; isready waits on it.
    std::lock_guard<std::mutex> searchGuard(e.searchLock);

    // 2. Counters and limits.
    e.startTime = NowMs();
    e.limits = limits;
    e.selDepth = 0;
    e.nodes.store(0, std::memory_order_relaxed);
    e.tbHits.store(0, std::memory_order_relaxed);
    e.pollCount = 1023;

    // 3. Flags; workers search until the main search stops them.
    if (e.isMain) {
        e.flags.store(limits.infinite ? INFINITE : TIME_LIMITED, std::memory_order_relaxed);
    } else {
        e.limits.infinite = true;
        e.limits.depthLimit = 0;
        e.limits.nodeLimit = 0;
    }

    // 4. No principal variation yet.
    std::memset(e.pv, 0, sizeof(e.pv));

    // 5. Positions that need no search.
    if (e.isMain) {
        const GameOverInfo gameOver = CheckGameOver(e.position, e.bestMove);
        if (gameOver.over && gameOver.legalMoves == 0) {
            // Mate or stalemate: there is no move, and the one left over belongs to another position.
            WaitForStop(e);
            printGameOver(gameOver);
            e.bestMove = MOVE_NONE;
            writeLines("bestmove (none)");
            return;
        }
        // A draw with moves left is announced, then searched: an interface that plays on, as
        // it may when a draw must be claimed, gets a move worth playing.
        if (gameOver.over) printGameOver(gameOver);
        if (gameOver.legalMoves == 1) {
            WaitForStop(e);
            PrintBestMove(e.bestMove);
            return;
        }
        Move tbMove = ProbeRootTablebase(e);
        if (tbMove != MOVE_NONE) {
            WaitForStop(e);
            PrintBestMove(tbMove);
            return;
        }
    }

    // 6. First iteration.
    e.rootDepth = startDepth;
    bool workersStarted = false;
    const bool byTime = timeLimited(e.limits);

    // 7. Iterations.
    while (e.rootDepth < MAX_PLY) {
        // 7.1 Workers join from the second iteration on, if the clock leaves room for them.
        if (e.workerCount > 0 && !workersStarted && e.rootDepth > 1 &&
            (!byTime || e.limits.hardMs > elapsedMs(e) + WORKERS_MIN_ROOM_MS)) {
            StartWorkers(e);
            workersStarted = true;
        }

        // 7.2 Search.
        const int score = SearchRoot(e, alpha, beta, e.rootDepth);

        // 7.3 A stopped iteration is discarded.
        if (e.stopping()) break;

        // 7.4 Counters.
        const uint32_t searchedMs = elapsedMs(e);
        // Only workers started by this search: an idle worker still holds what it counted
        // after the previous search's last iteration, which belongs to no search.
        if (e.isMain && workersStarted) collectWorkerCounts(e);

        if (alpha < score && score < beta) {
            // 7.5 Inside the window: narrow it around the score.
            alpha = score - ASPIRATION_WINDOW;
            beta = score + ASPIRATION_WINDOW;
            if (e.pvLength[0] > 0 && e.pv[0][0] != MOVE_NONE) e.bestMove = e.pv[0][0];
            if (e.isMain) PrintInfo(e, e.rootDepth, e.selDepth, score, e.pv[0], e.pvLength[0], e.bestMove);
            if (byTime && searchedMs >= e.limits.softMs) {
                e.setFlag(STOP_DECIDED);
                break;
            }
        } else {
            // 7.6 Outside: repeat the depth with the full window.
            if (score >= beta && e.pvLength[0] > 0 && e.pv[0][0] != MOVE_NONE) e.bestMove = e.pv[0][0];
            alpha = -SCORE_INF;
            beta = SCORE_INF;
            if (e.isMain) PrintInfo(e, e.rootDepth, e.selDepth, score, e.pv[0], e.pvLength[0], e.bestMove);
            e.rootDepth--;
        }

        // 7.7 Speed.
        // The clock again: printing the lines above takes time too.
        const uint32_t elapsed = elapsedMs(e);
        if (e.isMain && elapsed > SPEED_AFTER_MS) {
            uint64_t n = e.nodes.load(std::memory_order_relaxed);
            writeLines("info depth " + std::to_string(e.rootDepth) + " time " + std::to_string(elapsed) + " nodes " +
                       std::to_string(n) + " nps " + std::to_string(n * 1000 / elapsed));
        }

        // 7.8 End-of-iteration limits.
        const SearchLimits& l = e.limits;
        if (!l.infinite) {
            if (l.depthLimit != 0) {
                if (e.rootDepth >= static_cast<int32_t>(l.depthLimit)) {
                    e.setFlag(STOP_DECIDED);
                    break;
                }
            } else if (l.nodeLimit == 0 && elapsed >= l.softMs) {
                e.setFlag(STOP_DECIDED);
                break;
            }
        }

        // 7.9 Next depth.
        e.rootDepth++;
    }

    // 8. Workers are told to stop before the move is reported but waited for only after it:
    // one the system is slow to wake would hold the answer back. The search still ends only
    // once they have all finished.
    if (workersStarted) SignalWorkersToStop(e);

    // 9. An infinite search reports only after it was told to stop.
    WaitForStop(e);
    if (e.isMain && e.bestMove != MOVE_NONE) PrintBestMove(e.bestMove);
    if (workersStarted) WaitForWorkers(e);

    // 10. searchLock is released on return.
}
