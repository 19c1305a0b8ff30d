// The principal-variation search below the root.
#include <algorithm>

#include "board/makemove.h"
#include "board/movegen.h"
#include "search/alphabeta.h"
#include "search/engine.h"
#include "search/iterate.h"
#include "search/ordering.h"
#include "search/quiescence.h"
#include "search/tablebase.h"
#include "search/tt.h"

namespace {

// Pruning constants; the second index is `improving`.
constexpr int HISTORY_SUM_LIMIT[2] = {12000, 6000};
constexpr int LATE_MOVE_COUNT[2][9] = {{0, 3, 4, 6, 10, 14, 19, 25, 31}, {0, 5, 7, 11, 17, 26, 36, 48, 63}};
constexpr int HISTORY_PRUNING_DEPTH[2] = {3, 2};
constexpr int COUNTER_PRUNING_LIMIT[2] = {0, -1000};
constexpr int FOLLOWUP_PRUNING_LIMIT[2] = {-2000, -4000};
constexpr int FUTILITY_MARGIN[4] = {0, 50, 350, 550};

constexpr int PRUNING_DEPTH = 8;          // deepest node for move-count, history and exchange pruning
constexpr int PRUNING_BETA_LIMIT = 32716;  // no pruning around mate scores
constexpr int RAZOR_MARGIN = 325;
constexpr int STATIC_FUTILITY_MARGIN = 85;
constexpr int QUIET_FUTILITY_MARGIN = 90;
constexpr int PROBCUT_MARGIN = 100;
constexpr int QUIET_SEE_FACTOR = -80;
constexpr int TACTICAL_SEE_FACTOR = -18;
constexpr int HISTORY_EXTENSION_LIMIT = 10000;
constexpr int HISTORY_REDUCTION_STEP = 5000;

// Knights, bishops, rooks or queens of either colour on the board.
inline bool hasNonPawnPieces(const Position& pos) {
    Bitboard pieces = 0;
    for (int piece = KNIGHT; piece <= QUEEN + 1; piece++) pieces |= pos.pieces[piece];
    return pieces != 0;
}

// A pawn stepping to its sixth or seventh rank is close to promoting and is not reduced.
inline bool isAdvancedPawnMove(Move m) {
    int piece = pieceOf(m);
    if (typeOf(piece) != PAWN) return false;
    int row = rowOf(toSquare(m));
    return colorOf(piece) == WHITE ? (row == 1 || row == 2) : (row == 5 || row == 6);
}

// How much shallower a late quiet move is searched first: more the deeper the node and the later
// the move, less for a killer and for a move with a good history.
inline int lateMoveReduction(const Engine& e, int depth, int ply, int legalMoves, Move move, int64_t historySum) {
    int r = e.reductions[std::min(depth, 63)][std::min(legalMoves, 63)];
    if (move == e.killers[ply][0] || move == e.killers[ply][1]) r -= 1;
    if (historySum >= HISTORY_EXTENSION_LIMIT) {
        r -= 2;
    } else {
        int64_t q = historySum / HISTORY_REDUCTION_STEP;
        r -= static_cast<int>(std::max<int64_t>(q, -2));
    }
    return std::max(r, 0);
}

}  // namespace

int AlphaBeta(Engine& e, int alpha, int beta, int depth, int ply, bool afterNull, bool allowPruning) {
    Position& pos = e.position;

    // 1. Empty principal variation; seldepth.
    e.pvLength[ply] = 0;
    if (ply > e.selDepth) e.selDepth = ply;

    // 2. Check status.
    const bool checked = inCheck(pos);

    // 3. Horizon: a node in check is searched in full even at depth 0.
    if (!checked && depth <= 0) return QuiescenceOutOfCheck(e, alpha, beta, ply, EVAL_NONE);

    // 4. Stop poll; the root polls for the nodes at ply 1.
    if (ply != 1 && ShouldStop(e)) return SCORE_STOPPED;

    // 5. Ply limit.
    if (ply > MAX_PLY - 2) return Evaluate(pos, *e.attackMap, pos.pawnTable);

    // 6. Repetition, the reply to a null move excepted, as it cannot repeat the game; and a
    // dead position, where no mate can ever come.
    if (!afterNull && repetitionCount(pos) >= 2) return SCORE_DRAW;
    if (isDeadPosition(pos)) return SCORE_DRAW;

    // 7. Mate distance: no line from here can beat a mate already found nearer the root.
    if (ply != 1) {
        int a = std::max(alpha, ply - SCORE_MATE);
        int b = std::min(beta, SCORE_MATE - 1 - ply);
        if (a >= b) return a;
    }

    // 8. Transposition table; PV nodes cut on it only at depth 0.
    const bool pvNode = beta - alpha > 1;
    const uint64_t key = positionKey(pos);
    Move hashMove = MOVE_NONE;
    bool hashExact = false;
    TTHit hit;
    if (ProbeTT(key, ply, hit)) {
        hashExact = hit.bound == BOUND_EXACT;
        hashMove = hit.move;
        if (hit.depth >= depth && (depth == 0 || !pvNode) && ttCutoff(hit, alpha, beta)) return hit.score;
        // Usually searched first: its child's slot loads while this node evaluates.
        if (hashMove != MOVE_NONE) PrefetchChild(pos, hashMove);
    }

    // 9. Tablebases.
    int tbScore = 0;
    if (ProbeInTree(e, depth, ply, alpha, beta, tbScore) == TB_CUT) return tbScore;

    // 10. Static evaluation, once per node.
    const int eval = Evaluate(pos, *e.attackMap, pos.pawnTable);
    e.evalStack[ply] = eval;

    // 11. Pruning before any move is searched.
    if (allowPruning && beta >= -PRUNING_BETA_LIMIT && beta <= PRUNING_BETA_LIMIT) {
        // 11.1 Razoring.
        if (!pvNode && !checked && depth <= 1 && eval + RAZOR_MARGIN < alpha)
            return QuiescenceOutOfCheck(e, alpha, beta, ply, eval);

        // 11.2 Static futility.
        if (!pvNode && !checked && depth <= 4 && eval - STATIC_FUTILITY_MARGIN * depth > beta) return eval;

        // 11.3 Pawn endings are left to the search: zugzwang defeats futility and null moves.
        const bool nonPawnPieces = hasNonPawnPieces(pos);

        // 11.4 Futility at depths 1 to 3.
        if (nonPawnPieces && !pvNode && !checked && depth >= 1 && depth <= 3) {
            const int margin = FUTILITY_MARGIN[depth];
            if (eval <= alpha - margin) return QuiescenceOutOfCheck(e, alpha, beta, ply, eval);
            if (eval >= beta + margin) return beta;
        }

        // 11.5 Null move.
        if (!afterNull && !pvNode && !checked && depth >= 2 && nonPawnPieces && eval >= beta && !hashExact) {
            const int r = 4 + depth / 6 + std::min((eval - beta) / 200, 3);
            makeNullMove(pos);
            e.moveStack[ply] = MOVE_NONE;
            const int s = -AlphaBeta(e, -beta, 1 - beta, depth - r, ply + 1, true, false);
            unmakeNullMove(pos);
            if (s >= beta) return (s >= -PRUNING_BETA_LIMIT && s <= PRUNING_BETA_LIMIT) ? s : beta;
        }

        // 11.6 ProbCut: a good capture that beats beta by a margin at reduced depth.
        if (!pvNode && depth >= 5) {
            const int pb = beta + PROBCUT_MARGIN;
            MoveList tactical;
            if (!checked) notePinSquares(pos);
            generateTactical(pos, tactical);
            const int count = static_cast<int>(tactical.count);
            for (int i = 0; i < count; i++) {
                const Move m = tactical.entries[i].move;
                if (seeBelow(pos, m, pb - eval)) continue;
                if (!makeMove(pos, m)) continue;
                e.moveStack[ply] = m;
                e.pieceStack[ply] = static_cast<uint8_t>(pieceOf(m));
                const int s = -AlphaBeta(e, -pb, -pb + 1, depth - 4, ply + 1, afterNull, true);
                unmakeMove(pos);
                if (s >= pb) return s;
            }
        }
    }

    // 12. Internal iterative deepening finds a move to try first.
    if (pvNode && hashMove == MOVE_NONE && depth > 4) {
        AlphaBeta(e, alpha, beta, depth - 4, ply, afterNull, false);
        if (e.pvLength[ply] > 0) hashMove = e.pv[ply][0];
    }

    // 13. Moves and their ordering scores.
    MoveList& list = e.moveLists[ply];
    if (checked) {
        generateEvasions(pos, list);
    } else {
        notePinSquares(pos);
        generateAll(pos, list);
    }
    int tacticalLeft = ScoreMoves(e, list, hashMove, ply);

    // 14. Per-node limits.
    const int improving = (ply >= 2 && eval > e.evalStack[ply - 2]) ? 1 : 0;
    e.killers[ply + 1][0] = MOVE_NONE;
    e.killers[ply + 1][1] = MOVE_NONE;
    const int quietSeeLimit = QUIET_SEE_FACTOR * depth;
    const int tacticalSeeLimit = TACTICAL_SEE_FACTOR * depth * depth;
    const int futilityValue = eval + QUIET_FUTILITY_MARGIN * depth;
    const ContinuationRows rows = continuationRows(e, ply);

    // 15. Move loop.
    Move* quiets = e.quietMoves[ply];
    int quietCount = 0, quietsReached = 0, legalMoves = 0;
    bool skipQuiets = false;
    Move bestMove = MOVE_NONE;
    int bound = BOUND_UPPER;
    const int count = static_cast<int>(list.count);
    for (int i = 0; i < count; i++) {
        // 15.1 Quiet moves after the skip flag; once only quiet moves are left, none is.
        if (skipQuiets && tacticalLeft == 0) break;
        const Move move = PickMove(list, i);
        const bool quiet = isQuiet(move);
        tacticalLeft -= !quiet;
        if (quiet) {
            quietsReached++;
            if (skipQuiets) continue;
        }

        // 15.2 History values.
        const HistoryScores hs = GetHistoryScores(e, rows, move);
        const int64_t historySum = static_cast<int64_t>(hs.fromTo) + hs.counter + hs.followup;

        // 15.3 Quiet pruning once a move has raised alpha.
        if (quiet && bestMove != MOVE_NONE) {
            if (futilityValue <= alpha && depth <= PRUNING_DEPTH && historySum < HISTORY_SUM_LIMIT[improving])
                skipQuiets = true;
            // The table has no count for depth 0 (in-check nodes at the horizon).
            if (depth >= 1 && depth <= PRUNING_DEPTH && quietsReached >= LATE_MOVE_COUNT[improving][depth])
                skipQuiets = true;
            if (depth <= HISTORY_PRUNING_DEPTH[improving] && hs.counter < COUNTER_PRUNING_LIMIT[improving]) continue;
            if (depth <= HISTORY_PRUNING_DEPTH[improving] && hs.followup < FOLLOWUP_PRUNING_LIMIT[improving]) continue;
        }

        PrefetchChild(pos, move);  // the exchange test gives the loads time to arrive

        // 15.4 Exchange pruning, for every kind of move.
        if (depth <= PRUNING_DEPTH && seeBelow(pos, move, quiet ? quietSeeLimit : tacticalSeeLimit)) continue;

        // 15.5 The move that led here.
        const Move previous = pos.undoCount > 0 ? pos.undoStack[pos.undoCount - 1].move : MOVE_NONE;

        // 15.6 Make it.
        if (!makeMove(pos, move)) continue;
        PrefetchTT(positionKey(pos));  // the child probes it first thing
        e.countNode();
        legalMoves++;
        if (quiet) quiets[quietCount++] = move;
        e.moveStack[ply] = move;
        e.pieceStack[ply] = static_cast<uint8_t>(pieceOf(move));

        // 15.7 Extensions: strong continuation history, check, recapture on a PV line.
        int extension = 0;
        if (quietCount <= 4 && hs.counter >= HISTORY_EXTENSION_LIMIT && hs.followup >= HISTORY_EXTENSION_LIMIT)
            extension = 1;
        else if (checked)
            extension = 1;
        else if (ply < 2 * e.rootDepth && pvNode && previous != MOVE_NONE && isCapture(previous) &&
                 toSquare(move) == toSquare(previous))
            extension = 1;
        const int newDepth = depth - 1 + extension;

        // 15.8 Principal variation search with late-move reductions: only for quiet moves that
        // neither extend, evade nor give check, nor advance a pawn close to promoting.
        int s;
        if (legalMoves == 1) {
            s = -AlphaBeta(e, -beta, -alpha, newDepth, ply + 1, false, true);
        } else {
            int r = 0;
            if (ply != 1 && quiet && extension == 0 && !checked && !inCheck(pos) && !isAdvancedPawnMove(move))
                r = lateMoveReduction(e, depth, ply, legalMoves, move, historySum);
            s = -AlphaBeta(e, -alpha - 1, -alpha, newDepth - r, ply + 1, false, true);
            if (s > alpha && r > 0) s = -AlphaBeta(e, -alpha - 1, -alpha, newDepth, ply + 1, false, true);
            if (s > alpha && s < beta) s = -AlphaBeta(e, -beta, -alpha, newDepth, ply + 1, false, true);
        }

        // 15.9 Unmake; a stopped search unwinds without storing.
        unmakeMove(pos);
        if (e.stopping()) return SCORE_STOPPED;

        // 15.10 New best move.
        if (s > alpha) {
            alpha = s;
            bestMove = move;
            bound = BOUND_EXACT;
            updatePv(e, ply, move);
            UpdateHistories(e, quiets, quietCount, ply, depth * depth);
        }

        // 15.11 Cut-off; the killers keep quiet moves and quiet promotions.
        if (alpha >= beta) {
            bound = BOUND_LOWER;
            if (!isCapture(move)) pushKiller(e, ply, move);
            break;
        }
    }

    // 16. Result: mate or stalemate when nothing was searched, a draw by the fifty-move rule.
    int result;
    if (legalMoves > 0) result = pos.fifty >= 100 ? SCORE_DRAW : alpha;
    else result = checked ? ply - SCORE_MATE : SCORE_DRAW;

    // 17. Store.
    StoreTT(bestMove, result, depth, ply, bound, key);
    return result;
}
