// The scale of the prediction error used by the table fit: the error itself against the tuner's,
// and the search for the scale that fits best.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "eval/evaluate.h"
#include "eval/params.h"
#include "testutil.h"
#include "tuner/scale.h"
#include "tuner/tuner.h"

namespace {

// Scores from -600 to 600 whose targets are exactly the logistic curve at `scale`: the error is
// zero there and nowhere else.
void curve(double scale, std::vector<int32_t>& scores, std::vector<double>& targets) {
    scores.clear();
    targets.clear();
    for (int s = -600; s <= 600; s += 7) {
        scores.push_back(s);
        targets.push_back(1.0 / (1.0 + std::exp(-s / scale)));
    }
}

TEST(Scale, FitFindsTheScaleThatProducedTheTargets) {
    struct Case {
        double scale, low, high, expected;
    } cases[] = {
        {60, 10, 5000, 60},
        {125, 10, 5000, 125},
        {137.5, 10, 5000, 137.5},
        {700, 10, 5000, 700},
        // Outside the range: the nearer bound.
        {8000, 10, 5000, 5000},
        {30, 50, 400, 50},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> scores;
        std::vector<double> targets;
        curve(c.scale, scores, targets);
        EXPECT_NEAR(FitScale(scores, targets, c.low, c.high), c.expected, 0.05) << c.scale;
    }
}

TEST(Scale, ErrorIsTheRootMeanSquareOfTheLogisticMiss) {
    // s = 0 predicts 0.5: a miss of 0.5 against a win or a loss, none against a draw.
    EXPECT_DOUBLE_EQ(ScaledError({0, 0}, {1.0, 0.0}, 125), 0.5);
    EXPECT_DOUBLE_EQ(ScaledError({0}, {0.5}, 125), 0.0);
    // A White score predicts a White win; the scale divides the score.
    const double p = 1.0 / (1.0 + std::exp(-1.0));
    EXPECT_DOUBLE_EQ(ScaledError({200}, {1.0}, 200), 1 - p);
    EXPECT_DOUBLE_EQ(ScaledError({-100}, {0.0}, 100), 1 - p);
    EXPECT_DOUBLE_EQ(ScaledError({100, -100}, {1.0, 1.0}, 100),
                     std::sqrt(((1 - p) * (1 - p) + p * p) / 2));
    EXPECT_TRUE(std::isnan(ScaledError({}, {}, 125)));
}

// On real games the error at 125 is the tuner's own, and the fitted scale does at least as well
// as 125 and as its neighbours.
TEST(Scale, OnGamesTheErrorAt125IsTheTunersAndTheFitIsAMinimum) {
    REQUIRE_SHARED("data/games-small.fen");
    std::vector<std::string> lines;
    {
        std::ifstream in(sharedDir() + "/data/games-small.fen");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    Tuner tuner(1);
    SetTrainingSet(tuner, lines);
    SetParams(ParamVector(DefaultParams, DefaultParams + ParamCount));
    const double tunersError = PredictionError(tuner);
    ASSERT_EQ(tuner.positions.size(), lines.size());

    std::vector<int32_t> scores;
    std::vector<double> targets;
    auto pos = std::make_unique<Position>();
    AttackMap attacks{};
    for (const TrainingPosition& t : tuner.positions) {
        RebuildPosition(*pos, t);
        const int e = Evaluate(*pos, attacks, pos->pawnTable);
        scores.push_back(t.sideToMove == WHITE ? e : -e);
        targets.push_back(t.result * 0.5);
    }
    EXPECT_NEAR(ScaledError(scores, targets, 125), tunersError, 1e-12);

    const double fitted = FitScale(scores, targets);
    const double best = ScaledError(scores, targets, fitted);
    for (double other : {125.0, fitted * 0.9, fitted * 0.99, fitted * 1.01, fitted * 1.1})
        EXPECT_LE(best, ScaledError(scores, targets, other)) << fitted << " against " << other;
}

}  // namespace
