// Iterative deepening, the root search and the search's output lines.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/makemove.h"
#include "platform/console.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "search/alphabeta.h"
#include "search/engine.h"
#include "search/iterate.h"
#include "search/level.h"
#include "search/ordering.h"
#include "search/settings.h"
#include "search/tablebase.h"
#include "search/tt.h"
#include "search/wdl.h"
#include "search/workers.h"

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

bool timeLimited(const SearchLimits& l) {
    return !l.infinite && !l.untimed && l.depthLimit == 0 && l.nodeLimit == 0;
}

// The time limits apply only once a pondering search has had its ponderhit.
bool timeRulesInForce(const Engine& e) {
    return timeLimited(e.limits) && (e.flags.load(std::memory_order_relaxed) & TIME_LIMITED);
}

// A go ponder search that has not yet taken its ponderhit.
bool pondering(const Engine& e) { return e.limits.ponder && e.ponder.pondering(); }

// An analysis never ends by itself: it shows its lines until stop (or ponderhit).
bool analysing(const Engine& e) { return (e.flags.load(std::memory_order_relaxed) & INFINITE) || pondering(e); }

// A decided root shows what decides it in analysis and under a depth, node or mate limit,
// where an interface would otherwise show no score; on the clock it is answered at once.
bool showsDecidedRoot(const Engine& e) { return analysing(e) || !timeLimited(e.limits); }

// A score that proves a mate in `moves` moves or fewer for the side to move.
bool matesWithin(int score, uint32_t moves) {
    return score >= SCORE_MATE_REPORT && static_cast<uint32_t>((SCORE_MATE - score + 1) / 2) <= moves;
}

// A decided root in analysis still shows what decides it, searched this deep for a single
// legal move.
constexpr int SINGLE_MOVE_DEPTH = 10;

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

// The reply move ordering puts first, in the position after the best move, for a best move
// whose line ends at once (a fail-high, a stop in the first iteration).
Move orderedReply(Engine& e, Move best) {
    Position& pos = e.position;
    MoveList& list = e.moveLists[1];
    generatePseudoLegal(pos, list);
    e.moveStack[0] = best;
    e.pieceStack[0] = static_cast<uint8_t>(pieceOf(best));
    ScoreMoves(e, list, MOVE_NONE, 1);
    // Picked from every generated move: the illegal ones take part in the order.
    for (int i = 0; i < static_cast<int>(list.count); i++) {
        const Move m = PickMove(list, i);
        if (isLegal(pos, m)) return m;
    }
    return MOVE_NONE;
}

// The reply the best move expects, when the Ponder option asks for one: the second move of its
// line, else the table's move after it, else the tablebases' move, else the first by move
// ordering; only a legal one, and none when the best move ends the game.
Move ponderReply(Engine& e, Move best) {
    if (!e.isMain || !EngineSettings.ponder || best == MOVE_NONE) return MOVE_NONE;
    Position& pos = e.position;
    if (!makeMove(pos, best)) return MOVE_NONE;
    Move reply = e.ponderMove;
    if (!isLegal(pos, reply)) {
        TTHit hit;
        reply = ProbeTT(positionKey(pos), 0, hit) ? hit.move : MOVE_NONE;
    }
    if (!isLegal(pos, reply)) {
        int wdl;
        if (!ProbeRoot(pos, reply, wdl)) reply = MOVE_NONE;
    }
    if (!isLegal(pos, reply)) reply = orderedReply(e, best);
    unmakeMove(pos);
    return reply;
}

void reportBestMove(Engine& e, Move best) { PrintBestMove(best, ponderReply(e, best)); }

// The moves the search may play: the legal ones, or the legal ones of the searchmoves list in
// its order, whose first answers a search stopped before its first depth.
void buildRootMoves(Engine& e) {
    MoveList legal;
    generateLegal(e.position, legal);
    const SearchLimits& l = e.limits;
    e.rootMoveCount = 0;
    e.rootNarrowed = l.searchMoveCount > 0;
    if (!e.rootNarrowed) {
        for (uint64_t i = 0; i < legal.count; i++) e.rootMoves[e.rootMoveCount++] = {legal.entries[i].move};
        return;
    }
    const MoveEntry* begin = legal.entries;
    const MoveEntry* end = begin + legal.count;
    for (uint32_t i = 0; i < l.searchMoveCount; i++) {
        const Move m = l.searchMoves[i];
        if (std::find_if(begin, end, [m](const MoveEntry& x) { return x.move == m; }) != end)
            e.rootMoves[e.rootMoveCount++] = {m};
    }
}

// The root move that is `m`, or null.
RootMove* findRootMove(Engine& e, Move m) {
    for (int i = 0; i < e.rootMoveCount; i++)
        if (e.rootMoves[i].move == m) return &e.rootMoves[i];
    return nullptr;
}

// Whether the root search plays the move for the line being searched: one of the root moves,
// and not the move of a line above.
bool rootMoveOpen(Engine& e, Move m) {
    const RootMove* r = findRootMove(e, m);
    return r != nullptr && !r->taken;
}

// The lines each iteration finds: MultiPV of them (at least the level's at a level), but no
// more than the root has moves. The
// first line's first search opens with the window given; the others with the full one.
void prepareRootLines(Engine& e, int alpha, int beta) {
    e.rootLine = 0;
    const int wanted = e.levelActive ? std::max(EngineSettings.multiPv, e.level.lines) : EngineSettings.multiPv;
    e.rootLineCount = std::min(wanted, std::max(e.rootMoveCount, 1));
    for (int i = 0; i < e.rootLineCount; i++) {
        RootLine& line = e.rootLines[i];
        line.move = MOVE_NONE;
        line.pvLength = 0;
        line.alpha = i == 0 ? alpha : -SCORE_INF;
        line.beta = i == 0 ? beta : SCORE_INF;
    }
}

void setLine(RootLine& line, const Move* pv, int length, int score) {
    line.move = length > 0 ? pv[0] : MOVE_NONE;
    line.score = score;
    line.pvLength = length;
    std::memcpy(line.pv, pv, sizeof(Move) * static_cast<size_t>(length));
}

// Takes the best move so far, and the reply it expects, from its line `pv` of `length` moves
// that scored `score`. A fail-high's line may end at its first move: the reply that move had
// then stays. False, taking nothing, for a line without moves.
bool takeBestMove(Engine& e, const Move* pv, int length, int score, bool failHigh = false) {
    if (length == 0 || pv[0] == MOVE_NONE) return false;
    if (length > 1) e.ponderMove = pv[1];
    else if (!failHigh || pv[0] != e.bestMove) e.ponderMove = MOVE_NONE;
    e.bestMove = pv[0];
    e.bestScore = score;
    return true;
}

// How the lines' search at one depth ended: stopped, with every line exact, or with the single
// line's `score` only a bound (BOUND_LOWER or BOUND_UPPER).
struct LinesSearched {
    bool stopped;
    int bound;
    int score;
};

// Searches every line at the root depth, each without the moves of the lines above it and in a
// window around its last score; then orders the lines by score. Outside its window a score is
// only a bound: each of several lines is searched again at once with the full window, while a
// single line is reported as the bound it is and its depth is searched again, as the next pass.
LinesSearched searchLines(Engine& e) {
    const bool single = e.rootLineCount == 1;
    for (int i = 0; i < e.rootMoveCount; i++) e.rootMoves[i].taken = false;
    for (int i = 0; i < e.rootLineCount; i++) {
        RootLine& line = e.rootLines[i];
        e.rootLine = i;
        int alpha = line.alpha, beta = line.beta;
        int score;
        for (;;) {
            // Each of several lines tries its move of the last iteration first. A single line
            // tries the move that last raised alpha at the root, which SearchRoot leaves in
            // pv[0][0]: after a fail-high the move that failed high, at first the tables' move.
            if (!single) e.pv[0][0] = line.move;
            score = SearchRoot(e, alpha, beta, e.rootDepth);
            if (e.stopping()) return {true, BOUND_EXACT, score};
            if (alpha < score && score < beta) break;
            if (single) {
                line.alpha = -SCORE_INF;
                line.beta = SCORE_INF;
                return {false, score >= beta ? BOUND_LOWER : BOUND_UPPER, score};
            }
            alpha = -SCORE_INF;
            beta = SCORE_INF;
        }
        setLine(line, e.pv[0], e.pvLength[0], score);
        line.alpha = score - ASPIRATION_WINDOW;
        line.beta = score + ASPIRATION_WINDOW;
        if (RootMove* taken = findRootMove(e, line.move)) taken->taken = true;
        // The first line is the whole search: a stop in a later one keeps its move.
        if (i == 0) takeBestMove(e, line.pv, line.pvLength, score);
    }
    e.rootLine = 0;
    // A later line can outscore an earlier one when the tree shifts; insertion keeps ties in order.
    for (int i = 1; i < e.rootLineCount; i++) {
        for (int j = i; j > 0 && e.rootLines[j].score > e.rootLines[j - 1].score; j--)
            std::swap(e.rootLines[j], e.rootLines[j - 1]);
    }
    const RootLine& best = e.rootLines[0];
    takeBestMove(e, best.pv, best.pvLength, best.score);
    return {false, BOUND_EXACT, best.score};
}

// The root as the tables see it. On the clock their move is the answer, printed at once, and
// the result is true. Otherwise each root move (MultiPV of them) shows the tables' line from
// it, and the search goes on over the moves that keep the tables' result, to find a mate where
// one is in reach: `tableLine`, the tables' move and their line after it, is then the answer
// unless the search proves a mate; the result is false.
bool answerFromTables(Engine& e, RootLine& tableLine) {
    SearchLimits& l = e.limits;
    const bool shown = showsDecidedRoot(e);
    const int multiPv = EngineSettings.multiPv;
    if (!shown && multiPv <= 1 && !e.rootNarrowed) {
        const Move m = ProbeRootTablebase(e);
        if (m == MOVE_NONE) return false;
        reportBestMove(e, m);
        return true;
    }
    TableRootMove moves[MAX_MOVES];
    int count = ProbeRootTablebaseMoves(e, moves);
    int kept = 0;
    for (int i = 0; i < count; i++)
        if (findRootMove(e, moves[i].move)) moves[kept++] = moves[i];
    if (kept == 0) return false;
    e.countTbHit();
    if (!shown) {
        reportBestMove(e, moves[0].move);
        return true;
    }

    // 1. The tables' lines.
    const int lines = std::min(kept, multiPv);
    Move line[MAX_PLY];
    for (int i = 0; i < lines; i++) {
        const int length = TableLine(e, moves[i].move, line, MAX_PLY - 1);
        if (i == 0) setLine(tableLine, line, length, TbMoveScore(moves[0].wdl));
        PrintInfo(e, 1, length, TbMoveScore(moves[i].wdl), line, length, moves[i].move, BOUND_EXACT,
                  multiPv > 1 ? i + 1 : 0, true);
    }

    // 2. The search keeps to the moves that keep the best result, the tables' move first.
    e.rootMoveCount = 0;
    for (int i = 0; i < kept; i++)
        if (moves[i].wdl == moves[0].wdl) e.rootMoves[e.rootMoveCount++] = {moves[i].move};
    e.rootNarrowed = true;
    e.pv[0][0] = moves[0].move;
    e.tableRootScore = TbMoveScore(moves[0].wdl);
    e.setFlag(TABLE_ROOT);

    // 3. A pondering search still answers at its ponderhit, with no time spent after it.
    if (l.ponder) l.softMs = l.hardMs = 0;
    return false;
}

// A single legal move in analysis: its value, searched a little (no deeper than a depth
// limit asks), in one line.
void analyseSingleMove(Engine& e) {
    const SearchLimits& l = e.limits;
    const int deepest =
        l.depthLimit != 0 ? std::clamp(static_cast<int32_t>(l.depthLimit), 1, SINGLE_MOVE_DEPTH) : SINGLE_MOVE_DEPTH;
    RootLine line;
    int depth = 0;
    for (int d = 1; d <= deepest; d++) {
        e.rootDepth = d;
        const int score = SearchRoot(e, -SCORE_INF, SCORE_INF, d);
        if (e.stopping()) break;
        depth = d;
        setLine(line, e.pv[0], e.pvLength[0], score);
    }
    if (depth == 0 || !takeBestMove(e, line.pv, line.pvLength, line.score)) return;
    PrintInfo(e, depth, e.selDepth, line.score, line.pv, line.pvLength, e.bestMove);
}

// Answers the positions that need no search, and true then; off the clock they still show a
// line. A root the tables decide is searched on for a mate, with `tableLine` the answer to beat.
bool answerWithoutSearch(Engine& e, RootLine& tableLine) {
    const GameOverInfo gameOver = CheckGameOver(e.position, e.bestMove);
    if (gameOver.over && gameOver.legalMoves == 0) {
        // Mate or stalemate: there is no move, and the one left over belongs to another position.
        if (analysing(e)) {
            std::string line = inCheck(e.position) ? "info depth 0 score mate 0" : "info depth 0 score cp 0";
            if (EngineSettings.showWdl) line += inCheck(e.position) ? " wdl 0 0 1000" : " wdl 0 1000 0";
            writeLines(line);
        }
        WaitForStop(e);
        printGameOver(gameOver);
        e.bestMove = MOVE_NONE;
        writeLines("bestmove (none)");
        return true;
    }
    // A draw with moves left is announced, then searched: an interface that plays on, as it
    // may when a draw must be claimed, gets a move worth playing.
    if (gameOver.over) printGameOver(gameOver);
    // A search stopped before its first depth answers the move the game-over check left, or
    // the first listed legal one when searchmoves lists some.
    if (e.rootNarrowed && e.rootMoveCount > 0) e.bestMove = e.rootMoves[0].move;
    if (gameOver.legalMoves == 1) {
        if (showsDecidedRoot(e)) analyseSingleMove(e);
        WaitForStop(e);
        reportBestMove(e, e.bestMove);
        return true;
    }
    return answerFromTables(e, tableLine);
}

// Counters, limits and flags for a new search. Workers search until the main search stops
// them. A pondering search and a mate search without a clock have no time limit in force. The
// SyzygyProbeDepth option tunes the main search only: workers probe at every depth.
void startSearch(Engine& e, const SearchLimits& limits) {
    e.startTime = NowMs();
    e.timeBase = e.startTime;
    e.limits = limits;
    e.selDepth = 0;
    e.nodes.store(0, std::memory_order_relaxed);
    e.tbHits.store(0, std::memory_order_relaxed);
    e.pollCount = 1023;
    e.limits.levelNodes = 0;
    e.levelActive = false;
    if (e.isMain) {
        // A level plays the game; an analysis sees at full strength.
        e.levelActive = EngineSettings.limitStrength && !limits.infinite;
        if (e.levelActive) e.level = LevelFor(EngineSettings.elo);
        e.limits.syzygyProbeDepth = EngineSettings.syzygyProbeDepth;
        uint8_t f = limits.infinite ? INFINITE : TIME_LIMITED;
        if (limits.untimed || limits.ponder) f &= static_cast<uint8_t>(~TIME_LIMITED);
        e.flags.store(f, std::memory_order_relaxed);
        TakePonderHit(e);
    } else {
        e.limits.syzygyProbeDepth = 0;
        e.limits.infinite = true;
        e.limits.depthLimit = 0;
        e.limits.nodeLimit = 0;
        e.limits.mateLimit = 0;
    }
    // No principal variation yet.
    std::memset(e.pv, 0, sizeof(e.pv));
    e.ponderMove = MOVE_NONE;
    e.bestScore = -SCORE_INF;
    e.rootLine = 0;
}

// Whether an iteration that proved `proven`, with the lines complete to `completed` after
// `elapsed` ms, ends the search: a mate found, the depth, or the soft time limit.
bool iterationLimitReached(const Engine& e, int proven, int completed, uint32_t elapsed) {
    const SearchLimits& l = e.limits;
    if (l.infinite) return false;
    if (l.mateLimit != 0 && matesWithin(proven, l.mateLimit)) return true;
    if (l.depthLimit != 0) return completed >= static_cast<int32_t>(l.depthLimit);
    return l.nodeLimit == 0 && timeRulesInForce(e) && elapsed >= l.softMs;
}

// One iteration at the root depth: the lines, their output and the limits. False when the
// search ends here.
bool searchIteration(Engine& e, bool& workersStarted) {
    // 1. Workers join from the second iteration on, if the clock leaves room for them; a level
    // searches alone, so that its strength does not depend on Threads.
    if (e.workerCount > 0 && !workersStarted && e.rootDepth > 1 && !e.levelActive &&
        (!timeRulesInForce(e) || e.limits.hardMs > elapsedMs(e) + WORKERS_MIN_ROOM_MS)) {
        StartWorkers(e);
        workersStarted = true;
    }

    // 2. The lines; a stopped iteration is discarded.
    const LinesSearched searched = searchLines(e);
    if (searched.stopped) return false;

    // 3. Counters. Only workers started by this search: an idle worker still holds what it
    // counted after the previous search's last iteration, which belongs to no search.
    const uint32_t searchedMs = elapsedMs(e);
    if (e.isMain && workersStarted) collectWorkerCounts(e);

    // 4. Every line, best first; or the single line's bound, after which the depth is searched
    // again with the full window. A fail-high's move is the best so far.
    int proven = -SCORE_INF;  // the score this iteration proves at least, for a mate search
    int completed = e.rootDepth;  // the depth every line is complete to
    if (searched.bound == BOUND_EXACT) {
        proven = searched.score;
        // A level's extra lines are its own: the output keeps to MultiPV.
        const int shown = std::min(e.rootLineCount, EngineSettings.multiPv);
        for (int i = 0; e.isMain && i < shown; i++) {
            const RootLine& line = e.rootLines[i];
            PrintInfo(e, e.rootDepth, e.selDepth, line.score, line.pv, line.pvLength, e.bestMove, BOUND_EXACT,
                      shown > 1 ? i + 1 : 0);
        }
        // A single line past the soft limit ends the search before the speed line.
        if (e.rootLineCount == 1 && timeRulesInForce(e) && searchedMs >= e.limits.softMs) {
            e.setFlag(STOP_DECIDED);
            return false;
        }
    } else {
        if (searched.bound == BOUND_LOWER && takeBestMove(e, e.pv[0], e.pvLength[0], searched.score, true))
            proven = searched.score;
        if (e.isMain)
            PrintInfo(e, e.rootDepth, e.selDepth, searched.score, e.pv[0], e.pvLength[0], e.bestMove, searched.bound);
        completed--;
    }

    // 5. Speed; the clock again: printing the lines above takes time too.
    const uint32_t elapsed = elapsedMs(e);
    if (e.isMain && elapsed > SPEED_AFTER_MS) {
        uint64_t n = e.nodes.load(std::memory_order_relaxed);
        writeLines("info depth " + std::to_string(completed) + " time " + std::to_string(elapsed) + " nodes " +
                   std::to_string(n) + " nps " + std::to_string(n * 1000 / elapsed));
    }

    // 6. End-of-iteration limits.
    if (e.isMain) TakePonderHit(e);
    if (iterationLimitReached(e, proven, completed, elapsed)) {
        e.setFlag(STOP_DECIDED);
        return false;
    }

    // 7. The next depth, or the same after a bound; a level's budget holds from now on, when
    // every line has a move.
    e.rootDepth = completed + 1;
    if (e.levelActive) e.limits.levelNodes = std::max(e.level.nodes, 1u);
    return true;
}

// A level's answer: its choice among its best lines, each as far as the search got with it
// (a stopped iteration leaves some a depth behind the others).
void takeLevelMove(Engine& e) {
    int order[MAX_MOVES];
    int count = 0;
    for (int i = 0; i < e.rootLineCount; i++)
        if (e.rootLines[i].pvLength > 0) order[count++] = i;
    std::stable_sort(order, order + count,
                     [&e](int a, int b) { return e.rootLines[a].score > e.rootLines[b].score; });
    count = std::min(count, e.level.lines);
    if (count < 2) return;
    int32_t scores[MAX_MOVES];
    for (int i = 0; i < count; i++) scores[i] = e.rootLines[order[i]].score;
    const RootLine& line = e.rootLines[order[ChooseLevelLine(scores, count, e.level, e.levelState)]];
    takeBestMove(e, line.pv, line.pvLength, line.score);
}

// The answer. Workers are told to stop before the move is reported but waited for only after
// it: one the system is slow to wake would hold the answer back, and the search still ends
// only once they have all finished. An analysis reports only after it was told to stop. Where
// the tables decide the root their move makes progress, which a searched move that keeps the
// result may not: it is the answer unless the search has proved a mate.
void finishSearch(Engine& e, bool workersStarted, const RootLine& tableLine) {
    if (workersStarted) SignalWorkersToStop(e);
    WaitForStop(e);
    if (tableLine.move != MOVE_NONE && e.bestScore < SCORE_MATE_REPORT)
        takeBestMove(e, tableLine.pv, tableLine.pvLength, tableLine.score);
    else if (e.levelActive) takeLevelMove(e);
    if (e.isMain && e.bestMove != MOVE_NONE) reportBestMove(e, e.bestMove);
    if (workersStarted) WaitForWorkers(e);
}

}  // namespace


namespace {

// The chances a root line's score stands for. Mates and the tables' results are certain; so is
// the draw of a root the tables call drawn or with too little material to mate.
std::string wdlText(Engine& e, int score, bool fromTables) {
    WdlChances c;
    if (score >= SCORE_TB_WIN - MAX_PLY) {
        c = {1000, 0, 0};
    } else if (score <= MAX_PLY - SCORE_TB_WIN) {
        c = {0, 0, 1000};
    } else if (((fromTables || (e.flags.load(std::memory_order_relaxed) & TABLE_ROOT)) && score == SCORE_DRAW) ||
               isDeadPosition(e.position)) {
        c = {0, 1000, 0};
    } else {
        c = WdlFromScore(score, WdlMaterial(e.position));
    }
    return " wdl " + std::to_string(c.win) + " " + std::to_string(c.draw) + " " + std::to_string(c.loss);
}

}  // namespace

std::string ScoreText(int score) {
    int magnitude = std::abs(score);
    if (magnitude < SCORE_MATE_REPORT) return " score cp " + std::to_string(score);
    int moves = (SCORE_MATE - magnitude + 1) / 2;
    return std::string(" score mate") + (score < 0 ? " -" : " ") + std::to_string(moves);
}

void PrintInfo(Engine& e, int depth, int selDepth, int score, const Move* pv, int pvLength, Move fallback, int bound,
               int multiPv, bool fromTables) {
    // The search's own score says less than the tables' result, until it proves a mate.
    if ((e.flags.load(std::memory_order_relaxed) & TABLE_ROOT) && std::abs(score) < SCORE_MATE_REPORT)
        score = e.tableRootScore;
    std::string line = "info depth " + std::to_string(depth) + " seldepth " + std::to_string(selDepth);
    if (multiPv > 0) line += " multipv " + std::to_string(multiPv);
    line += ScoreText(score);
    if (bound == BOUND_LOWER) line += " lowerbound";
    if (bound == BOUND_UPPER) line += " upperbound";
    if (EngineSettings.showWdl) line += wdlText(e, score, fromTables);
    line += " time " + std::to_string(elapsedMs(e));
    line += " nodes " + std::to_string(e.nodes.load(std::memory_order_relaxed));
    line += " tbhits " + std::to_string(e.tbHits.load(std::memory_order_relaxed)) + " pv";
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

void PrintBestMove(Move m, Move ponder) {
    std::string line = "bestmove " + moveToText(m);
    if (ponder != MOVE_NONE) line += " ponder " + moveToText(ponder);
    writeLines(line);
}

void TakePonderHit(Engine& e) {
    uint32_t at;
    if (!e.limits.ponder || !e.ponder.take(at)) return;
    e.timeBase = at;
    if (!e.limits.untimed) e.setFlag(TIME_LIMITED);
}

void WaitForStop(Engine& e) {
    if (!e.isMain) return;
    // A pondering search that has ended by itself still waits for ponderhit or stop; after
    // its ponderhit it waits on only if it is an analysis as well (go ponder infinite).
    e.ponder.wait([&e] {
        TakePonderHit(e);
        const uint8_t f = e.flags.load(std::memory_order_relaxed);
        if (f & STOP_ASKED) return true;
        return !pondering(e) && (!(f & INFINITE) || (f & STOP_DECIDED));
    });
}

void AskStop(Engine& e) {
    e.setFlag(STOP_ASKED);
    e.ponder.wake();
}

GameOverInfo CheckGameOver(Position& pos, Move& bestMove) {
    GameOverInfo g{false, "", "", 0};
    // In the full generator's order, in check too: the move left is the answer of a search
    // stopped before its first depth.
    MoveList list;
    generateAll(pos, list);
    for (uint64_t i = 0; i < list.count && g.legalMoves < 2; i++) {
        const Move m = list.entries[i].move;
        if (!isLegal(pos, m)) continue;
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

    // 1. Node state; a root with every legal move open stores its value.
    e.pvLength[0] = 0;
    int legalMoves = 0, quietCount = 0;
    Move bestMove = MOVE_NONE;
    int bound = BOUND_UPPER;
    const bool checked = inCheck(pos);
    const bool wholeRoot = !e.rootNarrowed && e.rootLine == 0;

    // 2. The previous iteration's first move goes first; the root does not read the table.
    const Move hashMove = e.pv[0][0];

    // 3. Moves and scores.
    MoveList& list = e.moveLists[0];
    generatePseudoLegal(pos, list);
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

        // 5.3 Make it; the root leaves out the moves not in its list and those of the lines above.
        if (!wholeRoot && !rootMoveOpen(e, move)) continue;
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

    // 7. Store; not the value of a root that left moves out, which is no value of the position.
    if (std::abs(result) < SCORE_INF && wholeRoot) StoreTT(bestMove, result, depth, 0, bound, positionKey(pos));
    return result;
}

void IterativeDeepening(Engine& e, SearchLimits limits, int startDepth, int alpha, int beta) {
    // 1. Held until the best move has been printed; isready waits on it.
    std::lock_guard<std::mutex> searchGuard(e.searchLock);

    // 2. Counters, limits and flags.
    startSearch(e, limits);

    // 3. The root moves; a worker has the main search's.
    if (e.isMain) buildRootMoves(e);

    // 4. Positions that need no search.
    RootLine tableLine;
    if (e.isMain && answerWithoutSearch(e, tableLine)) return;

    // 5. The lines, and the iterations from the first depth.
    prepareRootLines(e, alpha, beta);
    e.rootDepth = startDepth;
    bool workersStarted = false;
    while (e.rootDepth < MAX_PLY && searchIteration(e, workersStarted)) {
    }

    // 6. The answer; searchLock is released on return.
    finishSearch(e, workersStarted, tableLine);
}
