#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/position.h"
#include "search/wdl.h"

namespace {

// Across scores and materials the chances are per mille, sum to 1000, and a better score never
// lowers the win nor raises the loss; a score and its negation swap win and loss.
TEST(WdlModel, MonotonicInTheScoreAndSymmetric) {
    const int materials[] = {0, 17, 30, 45, 58, 78, 100};
    for (int material : materials) {
        WdlChances previous = WdlFromScore(-3000, material);
        for (int s = -3000; s <= 3000; s += 5) {
            const WdlChances c = WdlFromScore(s, material);
            const std::string what = "score " + std::to_string(s) + " material " + std::to_string(material);
            EXPECT_EQ(c.win + c.draw + c.loss, 1000) << what;
            EXPECT_GE(c.win, 0) << what;
            EXPECT_GE(c.draw, 0) << what;
            EXPECT_GE(c.loss, 0) << what;
            EXPECT_GE(c.win, previous.win) << what;
            EXPECT_LE(c.loss, previous.loss) << what;
            const WdlChances mirrored = WdlFromScore(-s, material);
            EXPECT_EQ(mirrored.win, c.loss) << what;
            EXPECT_EQ(mirrored.loss, c.win) << what;
            previous = c;
        }
        // The scale ends at 2000 either way, as the fit's did.
        EXPECT_EQ(WdlFromScore(5000, material).win, WdlFromScore(2000, material).win);
        EXPECT_EQ(WdlFromScore(-5000, material).loss, WdlFromScore(-2000, material).loss);
    }
    // The model's own ends: an even score is mostly a draw with little material and not with
    // much, and a big lead is nearly a win.
    EXPECT_GT(WdlFromScore(0, 17).draw, 600);
    EXPECT_LT(WdlFromScore(0, 78).draw, 400);
    EXPECT_GT(WdlFromScore(1500, 40).win, 950);
}

TEST(WdlModel, MaterialCountsBothSides) {
    struct Case {
        const char* fen;
        int material;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 78},
        {"8/8/8/4k3/8/8/8/4K1N1 w - - 0 1", 3},
        {"1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1", 11},
        {"4k3/q7/8/8/8/8/8/4K2B b - - 0 1", 12},
    };
    for (const Case& c : cases) {
        auto pos = std::make_unique<Position>();
        ASSERT_TRUE(setFromFen(*pos, c.fen)) << c.fen;
        EXPECT_EQ(WdlMaterial(*pos), c.material) << c.fen;
    }
}

}  // namespace
