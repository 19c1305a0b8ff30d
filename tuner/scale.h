// The logistic scale of the prediction error, for fits outside the `tune` command (which keeps
// its fixed 125): the scale that best turns a set of scores into their results.
#pragma once

#include <cstdint>
#include <vector>

// Root-mean-square error of 1 / (1 + exp(-s / scale)) against the targets, the scores s from
// White's side; NaN without scores.
double ScaledError(const std::vector<int32_t>& scores, const std::vector<double>& targets,
                   double scale);

// The scale in [low, high] with the lowest ScaledError, to within `tolerance`. The error is
// searched as a function of the logarithm of the scale, where it has a single minimum for game
// results; a minimum at a bound returns that bound.
double FitScale(const std::vector<int32_t>& scores, const std::vector<double>& targets,
                double low = 10, double high = 5000, double tolerance = 0.01);
