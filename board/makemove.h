// Making and unmaking moves, repetition and static exchange evaluation.
#pragma once

#include "board/position.h"

extern const int32_t PieceValues[14];

// Makes a generated move; an illegal one is taken back and false returned.
bool makeMove(Position& pos, Move m);
void unmakeMove(Position& pos);
void makeNullMove(Position& pos);
void unmakeNullMove(Position& pos);

int repetitionCount(const Position& pos);
int see(const Position& pos, Move m);
