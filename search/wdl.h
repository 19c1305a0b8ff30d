// The win/draw/loss chances a score stands for, as UCI_ShowWDL prints them.
#pragma once

#include <cstdint>

struct Position;

// Per mille chances from the side to move's view; the three sum to exactly 1000.
struct WdlChances {
    int32_t win;
    int32_t draw;
    int32_t loss;
};

// The model for centipawn score `score` (side to move's view) with `material` on the board
// (pawn 1, knight and bishop 3, rook 5, queen 9, both sides).
WdlChances WdlFromScore(int score, int material);

// The material the model counts in `pos`.
int WdlMaterial(const Position& pos);
