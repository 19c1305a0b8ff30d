// Captures, en-passant captures and queen promotions at the horizon; all evasions in check.
#include "board/makemove.h"
#include "board/movegen.h"
#include "search/engine.h"
#include "search/iterate.h"
#include "search/ordering.h"
#include "search/quiescence.h"
#include "search/tt.h"

namespace {

// `outOfCheck` tells that the caller has found the position not in check, and `staticEval`
// is then its evaluation, or EVAL_NONE: neither is worked out twice.
inline int quiescence(Engine& e, int alpha, int beta, int ply, bool outOfCheck, int staticEval) {
    Position& pos = e.position;

    // 1. Empty principal variation.
    e.pvLength[ply] = 0;

    // 2. Stop poll.
    if (ShouldStop(e)) return SCORE_STOPPED;

    // 3. Ply limit.
    if (ply > MAX_PLY - 2) return staticEval != EVAL_NONE ? staticEval : Evaluate(pos, *e.attackMap, pos.pawnTable);

    // A capture can leave a dead position, where no mate can ever come.
    if (isDeadPosition(pos)) return SCORE_DRAW;

    // 4. Seldepth.
    if (ply > e.selDepth) e.selDepth = ply;

    // 5. Transposition table: any depth will do here.
    Move hashMove = MOVE_NONE;
    TTHit hit;
    if (ProbeTT(positionKey(pos), ply, hit)) {
        if (ttCutoff(hit, alpha, beta)) return hit.score;
        hashMove = hit.move;
        // Usually searched first: its child's slot loads while this node evaluates.
        if (hashMove != MOVE_NONE) PrefetchChild(pos, hashMove);
    }

    // 6. Stand pat, or every evasion when in check.
    const bool checked = !outOfCheck && inCheck(pos);
    MoveList& list = e.moveLists[ply];
    int best;
    if (checked) {
        best = ply - SCORE_MATE;
        generateEvasions(pos, list);
    } else {
        const int standPat = staticEval != EVAL_NONE ? staticEval : Evaluate(pos, *e.attackMap, pos.pawnTable);
        if (standPat >= beta) return standPat;
        if (standPat > alpha) alpha = standPat;
        best = standPat;
        notePinSquares(pos);
        generateTactical(pos, list);
    }

    // 7. Ordering.
    ScoreMoves(e, list, hashMove, ply);

    // 8. Move loop.
    int legalMoves = 0;
    const int count = static_cast<int>(list.count);
    for (int i = 0; i < count; i++) {
        const Move move = PickMove(list, i);
        PrefetchChild(pos, move);  // the exchange test gives the loads time to arrive

        // 8.1 Losing captures only as evasions.
        if (!checked && seeBelow(pos, move, 0)) continue;

        // 8.2 Make it.
        if (!makeMove(pos, move)) continue;
        PrefetchTT(positionKey(pos));  // the child probes it first thing
        e.countNode();
        legalMoves++;
        e.moveStack[ply] = move;
        e.pieceStack[ply] = static_cast<uint8_t>(pieceOf(move));

        // 8.3 Search; a stopped search unwinds.
        const int s = -Quiescence(e, -beta, -alpha, ply + 1);
        unmakeMove(pos);
        if (e.stopping()) return SCORE_STOPPED;

        // 8.4 Fail-soft best, principal variation when alpha rises.
        if (s > best) {
            best = s;
            if (s > alpha) {
                alpha = s;
                updatePv(e, ply, move);
            }
        }

        // 8.5 Cut-off.
        if (alpha >= beta) break;
    }

    // 9. Checkmated, or the best score.
    if (legalMoves == 0 && checked) return ply - SCORE_MATE;
    return best;
}

}  // namespace

int Quiescence(Engine& e, int alpha, int beta, int ply) {
    return quiescence(e, alpha, beta, ply, false, EVAL_NONE);
}

int QuiescenceOutOfCheck(Engine& e, int alpha, int beta, int ply, int staticEval) {
    return quiescence(e, alpha, beta, ply, true, staticEval);
}
