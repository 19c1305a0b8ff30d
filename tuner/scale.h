// The logistic curve that turns a score into an expected result, and its scale: the `tune`
// command keeps a fixed one, fits outside it look for the scale that best turns a set of scores
// into their results.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// The `tune` command's scale.
constexpr double TUNE_SCALE = 125.0;

// The expected result, from 0 (a loss) to 1 (a win), of a score: the logistic curve
// 1 / (1 + exp(-score / scale)). Inline: the objective calls it for every position.
inline double PredictedResult(double score, double scale) {
    return 1.0 / (1.0 + std::exp(-score / scale));
}

// Root-mean-square error of PredictedResult against the targets, the scores from White's side;
// NaN without scores.
double ScaledError(const std::vector<int32_t>& scores, const std::vector<double>& targets,
                   double scale);

// The scale in [low, high] with the lowest ScaledError, to within `tolerance`. The error is
// searched as a function of the logarithm of the scale, where it has a single minimum for game
// results; a minimum at a bound returns that bound.
double FitScale(const std::vector<int32_t>& scores, const std::vector<double>& targets,
                double low = 10, double high = 5000, double tolerance = 0.01);
