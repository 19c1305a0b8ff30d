// Attack queries, the three pseudo-legal generators and the legal moves they give.
#pragma once

#include "board/position.h"

// Pieces of colour `by` on the square's diagonals (bishops, queens) and lines (rooks,
// queens), whatever stands between.
inline Bitboard sliderCandidates(const Position& pos, unsigned sq, unsigned by) {
    const Bitboard* their = pos.pieces + by;  // their[BISHOP] is pieces[BISHOP | by], and so on
    return (BishopPseudoAttacks[sq] & (their[BISHOP] | their[QUEEN])) |
           (RookPseudoAttacks[sq] & (their[ROOK] | their[QUEEN]));
}

// Inline: makeMove runs it after many moves. The magic tables are not needed here: a slider
// on one of the square's lines attacks it when nothing stands between.
inline bool isSquareAttacked(const Position& pos, Square s, int by) {
    const Bitboard* their = pos.pieces + by;  // their[PAWN] is pieces[PAWN | by], and so on
    const unsigned sq = static_cast<unsigned>(s);
    if (PawnAttacks[sq][by ^ 1] & their[PAWN]) return true;
    if (KnightAttacks[sq] & their[KNIGHT]) return true;
    if (KingAttacks[sq] & their[KING]) return true;
    const Bitboard occ = pos.occupied[0] | pos.occupied[1];
    const Bitboard* between = Between[sq];
    for (Bitboard sliders = sliderCandidates(pos, sq, by); sliders; sliders &= sliders - 1)
        if ((between[lsbSquareIndex(sliders)] & occ) == 0) return true;
    return false;
}

inline bool inCheck(const Position& pos) {
    return isSquareAttacked(pos, pos.kingSquare[pos.sideToMove], pos.sideToMove ^ 1);
}

// Records, for a side to move that is not in check, the squares between its king and the
// enemy sliders on its lines: only a piece leaving one of them, a king move or an en-passant
// capture can expose the king, so makeMove tests no other move. The record lasts until the
// position changes.
inline void notePinSquares(Position& pos) {
    const unsigned k = pos.kingSquare[pos.sideToMove];
    Bitboard squares = 0;
    for (Bitboard sliders = sliderCandidates(pos, k, pos.sideToMove ^ 1u); sliders; sliders &= sliders - 1)
        squares |= Between[k][lsbSquareIndex(sliders)];
    pos.pinSquares = squares;
}

// inCheck, recording the pin squares when the answer is no.
inline bool noteCheck(Position& pos) {
    if (inCheck(pos)) return true;
    notePinSquares(pos);
    return false;
}

bool canCastle(const Position& pos, int color, int wing);
Bitboard evasionMask(const Position& pos);

void generateAll(const Position& pos, MoveList& list);
void generateTactical(const Position& pos, MoveList& list);
void generateEvasions(const Position& pos, MoveList& list);

// The moves to try here: the evasions when the side to move is in check, else every move,
// recording the pin squares then so that makeMove tests fewer of them.
inline void generatePseudoLegal(Position& pos, MoveList& list) {
    if (noteCheck(pos)) generateEvasions(pos, list);
    else generateAll(pos, list);
}

