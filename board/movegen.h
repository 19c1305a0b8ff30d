// Attack queries and the three pseudo-legal generators.
#pragma once

#include "board/position.h"

bool isSquareAttacked(const Position& pos, Square s, int by);

inline bool inCheck(const Position& pos) {
    return isSquareAttacked(pos, pos.kingSquare[pos.sideToMove], pos.sideToMove ^ 1);
}

bool canCastle(const Position& pos, int color, int wing);
Bitboard evasionMask(const Position& pos);

void generateAll(const Position& pos, MoveList& list);
void generateTactical(const Position& pos, MoveList& list);
void generateEvasions(const Position& pos, MoveList& list);
