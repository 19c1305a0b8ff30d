// Attack queries and the three pseudo-legal generators.
#pragma once

#include "board/position.h"

// Inline: makeMove runs it after every move. The magic tables are not needed here: a slider
// on one of the square's lines attacks it when nothing stands between.
inline bool isSquareAttacked(const Position& pos, Square s, int by) {
    const Bitboard* their = pos.pieces + by;  // their[PAWN] is pieces[PAWN | by], and so on
    const unsigned sq = static_cast<unsigned>(s);
    if (PawnAttacks[sq][by ^ 1] & their[PAWN]) return true;
    if (KnightAttacks[sq] & their[KNIGHT]) return true;
    if (KingAttacks[sq] & their[KING]) return true;
    const Bitboard occ = pos.occupied[0] | pos.occupied[1];
    const Bitboard* between = Between[sq];
    // Bishops and queens on the diagonals and rooks and queens on the lines, in one pass.
    Bitboard sliders = (BishopPseudoAttacks[sq] & (their[BISHOP] | their[QUEEN])) |
                       (RookPseudoAttacks[sq] & (their[ROOK] | their[QUEEN]));
    while (sliders) {
        if ((between[lsbSquareIndex(sliders)] & occ) == 0) return true;
        sliders &= sliders - 1;
    }
    return false;
}

inline bool inCheck(const Position& pos) {
    return isSquareAttacked(pos, pos.kingSquare[pos.sideToMove], pos.sideToMove ^ 1);
}

// Records, for a side to move that is not in check, the squares between its king and the
// enemy sliders on its lines: only a piece leaving one of them, a king move or an en-passant
// capture can expose the king, so makeMove tests no other move. The record lasts until the
// position changes.
inline void noteGuards(Position& pos) {
    const unsigned us = pos.sideToMove, k = pos.kingSquare[us];
    const Bitboard* their = pos.pieces + (us ^ 1);
    Bitboard sliders = (BishopPseudoAttacks[k] & (their[BISHOP] | their[QUEEN])) |
                       (RookPseudoAttacks[k] & (their[ROOK] | their[QUEEN]));
    Bitboard guarded = 0;
    while (sliders) {
        guarded |= Between[k][lsbSquareIndex(sliders)];
        sliders &= sliders - 1;
    }
    pos.guarded = guarded;
}

// inCheck, recording the guarded squares when the answer is no.
inline bool noteCheck(Position& pos) {
    if (inCheck(pos)) return true;
    noteGuards(pos);
    return false;
}

bool canCastle(const Position& pos, int color, int wing);
Bitboard evasionMask(const Position& pos);

void generateAll(const Position& pos, MoveList& list);
void generateTactical(const Position& pos, MoveList& list);
void generateEvasions(const Position& pos, MoveList& list);
