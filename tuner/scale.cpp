/*
 * Measures how well a logistic scale turns scores into results, and searches for the scale with
 * the least error. FitScale narrows a bracket by golden section, calling ScaledError for each
 * probe; neither keeps state between calls.
 */
#include "tuner/scale.h"

#include <cmath>
#include <limits>

double ScaledError(const std::vector<int32_t>& scores, const std::vector<double>& targets,
                   double scale) {
    if (scores.empty()) return std::numeric_limits<double>::quiet_NaN();
    double sum = 0;
    for (size_t i = 0; i < scores.size(); i++) {
        const double d = PredictedResult(scores[i], scale) - targets[i];
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(scores.size()));
}

double FitScale(const std::vector<int32_t>& scores, const std::vector<double>& targets,
                double low, double high, double tolerance) {
    // Golden-section search on log(scale).
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    // Both bounds must be above zero to have a logarithm.
    double a = std::log(low), b = std::log(high);
    double c = b - ratio * (b - a), d = a + ratio * (b - a);
    double fc = ScaledError(scores, targets, std::exp(c));
    double fd = ScaledError(scores, targets, std::exp(d));
    // The tolerance is measured on the scale itself, not on its logarithm.
    while (std::exp(b) - std::exp(a) > tolerance) {
        if (fc <= fd) {
            // The old c serves as the new d, error included, because ratio * ratio equals 1 -
            // ratio; each step needs just one new error.
            b = d, d = c, fd = fc;
            c = b - ratio * (b - a);
            fc = ScaledError(scores, targets, std::exp(c));
        } else {
            a = c, c = d, fc = fd;
            d = a + ratio * (b - a);
            fd = ScaledError(scores, targets, std::exp(d));
        }
    }
    // The bounds themselves are candidates: the search only ever looks inside them.
    double best = std::exp((a + b) / 2), bestError = ScaledError(scores, targets, best);
    for (double edge : {low, high})
        if (const double e = ScaledError(scores, targets, edge); e < bestError) best = edge, bestError = e;
    return best;
}
