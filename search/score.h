// Score units: centipawns from the side to move's view, with mates counted in plies from the
// root (being mated at ply p scores p - SCORE_MATE).
#pragma once

constexpr int SCORE_INF = 50000;
constexpr int SCORE_MATE = 32767;
constexpr int SCORE_MATE_BOUND = 32718;   // scores at least this far from 0 are mates for the table
constexpr int SCORE_MATE_REPORT = 32639;  // reported as "score mate"
constexpr int SCORE_TB_WIN = 22639;
constexpr int SCORE_DRAW = 0;
constexpr int SCORE_STOPPED = -50000;

// What a searched score says: at most (upper), exactly, or at least (lower) the true value.
enum BoundKind : int { BOUND_UPPER = 0, BOUND_EXACT = 1, BOUND_LOWER = 2 };
