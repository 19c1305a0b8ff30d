// Static evaluation.
#pragma once

#include <type_traits>

#include "board/position.h"

// Squares attacked by all pieces of each code 2..11; scratch for one evaluation.
struct AttackMap {
    Bitboard byPiece[14];
};

// Centipawns for the side to move.
int Evaluate(const Position& pos, AttackMap& attacks, PawnTable& pawns);

// The groups of terms that the breakdown of vexa-eval shows.
enum EvalTerm : int {
    TERM_PIECE_SQUARE,
    TERM_PASSED_PAWNS,
    TERM_PAWN_STRUCTURE,
    TERM_PAWN_THREATS,
    TERM_OUTPOSTS,
    TERM_KING_DISTANCE,
    TERM_MOBILITY,
    TERM_PIECE_THREATS,
    TERM_ROOKS,
    TERM_QUEENS,
    TERM_KING_SHELTER,
    TERM_PIECE_PAIRS,
    TERM_KING_ATTACK,
    TERM_TEMPO,
    TERM_COUNT
};

extern const char* const EvalTermNames[TERM_COUNT];

struct EvalTrace {
    ScorePair terms[TERM_COUNT][2];  // each side's contribution in its own view
    int32_t phase;
    ScorePair total;                 // white's view, before blending
    int32_t score;                   // the result of Evaluate
};

// Evaluate, recording every term on the way.
int EvaluateTraced(const Position& pos, AttackMap& attacks, PawnTable& pawns, EvalTrace& trace);

// Each side's running sum in its own view. With Trace the same additions are also booked
// per term; without it the bookkeeping compiles away.
template <bool Trace>
struct EvalSums {
    ScorePair side[2] = {{0, 0}, {0, 0}};
    EvalTrace* trace = nullptr;

    void add(EvalTerm term, Color c, ScorePair v) {
        side[c] += v;
        if constexpr (Trace) trace->terms[term][c] += v;
    }
};

// v when c holds, else nothing; without a branch, since such tests follow the position and
// predict badly.
inline ScorePair onlyIf(bool c, ScorePair v) {
    const int32_t mask = -static_cast<int32_t>(c);
    return ScorePair{v.mid & mask, v.end & mask};
}

// Runs one step of the evaluation for white, then for black, with the colour fixed at
// compile time so that every colour-dependent choice folds away:
//     bothSides([&](auto side) { constexpr Color us = decltype(side)::value; ... });
template <typename Step>
inline void bothSides(Step&& step) {
    step(std::integral_constant<Color, WHITE>{});
    step(std::integral_constant<Color, BLACK>{});
}
