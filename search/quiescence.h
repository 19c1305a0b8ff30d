// The search at the horizon.
#pragma once

#include <cstdint>

struct Engine;

// What a caller passes for a static evaluation it has not worked out.
constexpr int EVAL_NONE = INT32_MIN;

int Quiescence(Engine& e, int alpha, int beta, int ply);
// Quiescence for a position the caller has found not in check; `staticEval` is its evaluation
// when the caller has one, else EVAL_NONE.
int QuiescenceOutOfCheck(Engine& e, int alpha, int beta, int ply, int staticEval);
