#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "uci/timecontrol.h"
#include "uci/tokens.h"

namespace {

TimeControl fill(const std::string& line, bool whiteToMove = true) {
    TimeControl tc;
    tc.softMs = 777;  // must be overwritten
    EXPECT_TRUE(FillTimeControl(tc, splitTokens(line, " "), whiteToMove)) << line;
    return tc;
}

struct LimitCase {
    const char* line;
    uint32_t softMs, hardMs;
};

void expectLimits(std::initializer_list<LimitCase> cases) {
    for (const LimitCase& c : cases) {
        TimeControl tc = fill(c.line);
        EXPECT_EQ(tc.softMs, c.softMs) << c.line;
        EXPECT_EQ(tc.hardMs, c.hardMs) << c.line;
    }
}

}  // namespace

TEST(TimeControl, WorkedLimits) {
    expectLimits({
        {"go wtime 60000 btime 60000", 1247, 14975},
        {"go wtime 60000 btime 30000 winc 1000", 1538, 18465},
        {"go wtime 10000 btime 10000 winc 100 binc 100 movestogo 40", 222, 445},
        {"go wtime 3000 btime 3000 movestogo 1", 725, 1450},
        {"go wtime 150 btime 100", 3, 42},
        // The 100 ms kept in hand come off only above 200 ms.
        {"go wtime 201 btime 201", 2, 25},
        {"go wtime 200 btime 200", 4, 50},
        {"go movetime 5000", 5000, 5000},
        {"go", 0, 0},
        // Few moves to go with lots of time: the hard limit is capped by the clock itself.
        {"go wtime 1000 btime 1000 winc 2000 movestogo 2", 450, 900},
        {"go wtime 1000 btime 1000 movestogo 2", 337, 675},
    });
}

TEST(TimeControl, LimitsStayInsideTheClock) {
    // Increments large against the clock, and clocks near empty: the increment is paid only
    // after the move, so the limits stop short of the clock.
    expectLimits({
        {"go wtime 100 btime 100 winc 1000 binc 1000", 43, 50},
        {"go wtime 50 btime 50 winc 1000 binc 1000", 25, 25},
        {"go wtime 200 btime 200 winc 1000", 45, 100},
        {"go wtime 201 btime 201 winc 1000", 43, 101},
        {"go wtime 1000 btime 1000 winc 100000", 900, 900},
        {"go wtime 1 btime 1 winc 1000", 0, 0},
        {"go wtime 0 btime 0 winc 5000", 0, 0},
        {"go btime 0 winc 99999999999", 0, 0},
        // With moves to go, the last move before the time control included.
        {"go wtime 100 btime 100 winc 1000 movestogo 1", 25, 50},
        {"go wtime 150 btime 150 movestogo 2", 37, 75},
        {"go wtime 300 btime 300 winc 5000 movestogo 3", 100, 200},
    });

    // Every clock and increment leaves time on the clock when the hard limit is met.
    const uint32_t clocks[] = {0, 1, 2, 3, 10, 99, 100, 101, 150, 199, 200, 201, 202, 250, 300, 1000, 60000};
    const uint32_t increments[] = {0, 1, 100, 1000, 10000, 2000000000};
    const uint32_t movesToGo[] = {0, 1, 2, 3, 40};
    for (uint32_t clock : clocks) {
        for (uint32_t inc : increments) {
            for (uint32_t mtg : movesToGo) {
                for (uint32_t opponent : {0u, clock, 2 * clock + 1000}) {
                    const std::string line = "go wtime " + std::to_string(clock) + " btime " +
                                             std::to_string(opponent) + " winc " + std::to_string(inc) +
                                             (mtg ? " movestogo " + std::to_string(mtg) : std::string());
                    TimeControl tc = fill(line);
                    const uint32_t left = clock > 200 ? clock - 100 : clock / 2;
                    EXPECT_LE(tc.hardMs, left) << line;
                    EXPECT_LE(tc.softMs, tc.hardMs) << line;
                }
            }
        }
    }
}

TEST(TimeControl, ReadingRules) {
    // Depth before wtime ends the reading there.
    TimeControl tc = fill("go depth 7 wtime 60000 btime 60000");
    EXPECT_EQ(tc.depthLimit, 7u);
    EXPECT_EQ(tc.ownTime, 0u);
    EXPECT_EQ(tc.softMs, 0u);
    EXPECT_EQ(tc.hardMs, 0u);

    // Wtime first: both are read.
    tc = fill("go wtime 60000 depth 7");
    EXPECT_EQ(tc.depthLimit, 7u);
    EXPECT_EQ(tc.ownTime, 59900u);

    // Infinite ends the reading.
    tc = fill("go infinite wtime 5000");
    EXPECT_TRUE(tc.infinite);
    EXPECT_EQ(tc.ownTime, 0u);

    tc = fill("go nodes 12345 movetime 10");
    EXPECT_EQ(tc.nodeLimit, 12345u);
    EXPECT_EQ(tc.moveTime, 0u);

    tc = fill("go movetime 300 depth 4");
    EXPECT_EQ(tc.moveTime, 300u);
    EXPECT_EQ(tc.depthLimit, 0u);

    // Unknown words and their values are skipped one by one; words are case-sensitive, so
    // the searchmoves list runs on to "wtime".
    tc = fill("go ponder searchmoves e2e4 WTIME 9 wtime 4000 mate 3 btime 4000");
    EXPECT_EQ(tc.ownTime, 3900u);
    EXPECT_EQ(tc.hardMs, 975u);
    EXPECT_EQ(tc.searchMoveTexts, (std::vector<std::string>{"e2e4", "WTIME", "9"}));
    EXPECT_TRUE(tc.ponder);
    EXPECT_EQ(tc.mateLimit, 3u);

    // A value that is no number reads as 0, so "movetime" gives way to the clock.
    tc = fill("go movetime abc wtime 60000");
    EXPECT_EQ(tc.moveTime, 0u);
    EXPECT_EQ(tc.ownTime, 0u);  // reading stopped at movetime
    EXPECT_EQ(tc.hardMs, 0u);
}

TEST(TimeControl, SideToMoveChoosesClockAndIncrement) {
    // Black to move: btime is the own time, winc and its value are skipped, binc counts.
    TimeControl tc = fill("go wtime 30000 btime 60000 winc 5000 binc 1000", false);
    EXPECT_EQ(tc.ownTime, 59900u);
    EXPECT_EQ(tc.opponentTime, 30000u);
    EXPECT_EQ(tc.increment, 1000u);
    EXPECT_EQ(tc.softMs, 1538u);
    EXPECT_EQ(tc.hardMs, 18465u);

    // White to move: binc is skipped.
    tc = fill("go wtime 60000 btime 60000 binc 5000");
    EXPECT_EQ(tc.increment, 0u);
    EXPECT_EQ(tc.hardMs, 14975u);

    // The opponent's increment takes no value, so the word after it is read as a word.
    tc = fill("go binc wtime 1000", true);
    EXPECT_EQ(tc.ownTime, 900u);
}

TEST(TimeControl, MissingValueFails) {
    const char* lines[] = {"go movestogo", "go wtime 1000 btime", "go depth", "go nodes", "go movetime",
                           "go wtime 100 winc", "go mate", "go infinite mate"};
    for (const char* line : lines) {
        TimeControl tc;
        EXPECT_FALSE(FillTimeControl(tc, splitTokens(line, " "), true)) << line;
    }
    // The opponent's increment takes no value, so as the last word it is just skipped.
    TimeControl tc;
    EXPECT_TRUE(FillTimeControl(tc, splitTokens("go wtime 100 binc", " "), true));
}

TEST(TimeControl, NegativeValuesReadAsZero) {
    TimeControl tc = fill("go wtime -500 btime 60000 winc -100");
    EXPECT_EQ(tc.ownTime, 0u);
    EXPECT_EQ(tc.increment, 0u);
    EXPECT_EQ(tc.hardMs, 0u);

    tc = fill("go movetime -1 wtime 9");
    EXPECT_EQ(tc.moveTime, 0u);
    EXPECT_EQ(tc.hardMs, 0u);

    tc = fill("go btime -3 wtime 1000", false);
    EXPECT_EQ(tc.ownTime, 0u);
    EXPECT_EQ(tc.opponentTime, 1000u);
    EXPECT_EQ(tc.hardMs, 0u);
}

// Depth, nodes and movestogo are counts, kept with their sign in the bits as they come; only
// times floor at 0.
TEST(TimeControl, NegativeCountsKeepTheirSign) {
    struct Case {
        const char* line;
        int32_t depth;
        uint32_t nodes, movesToGo, ownTime;
    };
    const Case cases[] = {
        {"go depth -1", -1, 0, 0, 0},
        {"go depth -2147483648", INT32_MIN, 0, 0, 0},
        {"go nodes -1", 0, 4294967295u, 0, 0},
        {"go movestogo -1 wtime 1000", 0, 0, 4294967295u, 900},
        {"go wtime -5 movestogo -3 depth -7", -7, 0, 4294967293u, 0},
    };
    for (const Case& c : cases) {
        TimeControl tc = fill(c.line);
        EXPECT_EQ(static_cast<int32_t>(tc.depthLimit), c.depth) << c.line;
        EXPECT_EQ(tc.nodeLimit, c.nodes) << c.line;
        EXPECT_EQ(tc.movesToGo, c.movesToGo) << c.line;
        EXPECT_EQ(tc.ownTime, c.ownTime) << c.line;
    }
    // A count of moves so large leaves the lead and the increment: here nothing, so the
    // limits stay within the clock.
    TimeControl tc = fill("go movestogo -1 wtime 1000 btime 1000");
    EXPECT_EQ(tc.hardMs, 0u);
    EXPECT_EQ(tc.softMs, 0u);
}

TEST(TimeControl, HugeValuesStayBounded) {
    // Values beyond the int range clamp instead of wrapping into small limits.
    TimeControl tc = fill("go wtime 99999999999 btime 0 winc 99999999999 movestogo 2");
    EXPECT_EQ(tc.ownTime, 2147483547u);
    EXPECT_EQ(tc.hardMs, tc.ownTime);
    EXPECT_EQ(tc.softMs, tc.hardMs / 2);
}

// Ponder, mate and searchmoves are read wherever they stand, after the words that end the
// reading of the clock too.
TEST(TimeControl, AnalysisWords) {
    using Texts = std::vector<std::string>;
    struct Case {
        const char* line;
        bool infinite, ponder, untimed;
        uint32_t mate, depth, ownTime;
        Texts moves;
    };
    const Case cases[] = {
        {"go infinite searchmoves e2e4 d2d4", true, false, false, 0, 0, 0, {"e2e4", "d2d4"}},
        {"go searchmoves e2e4 e7e8q wtime 1000 btime 1000", false, false, false, 0, 0, 900, {"e2e4", "e7e8q"}},
        {"go searchmoves", false, false, false, 0, 0, 0, {}},
        {"go searchmoves infinite", true, false, false, 0, 0, 0, {}},
        {"go movetime 100 searchmoves a2a3", false, false, false, 0, 0, 0, {"a2a3"}},
        // A mate search without a clock has no time limit; with one, the clock holds too.
        {"go mate 3", false, false, true, 3, 0, 0, {}},
        {"go mate 3 wtime 1000 btime 1000", false, false, false, 3, 0, 900, {}},
        {"go mate 2 movetime 500", false, false, false, 2, 0, 0, {}},
        {"go mate -4", false, false, false, 0, 0, 0, {}},
        {"go depth 6 mate 2 ponder", false, true, true, 2, 6, 0, {}},
        {"go ponder wtime 4000 btime 4000", false, true, false, 0, 0, 3900, {}},
    };
    for (const Case& c : cases) {
        TimeControl tc = fill(c.line);
        EXPECT_EQ(tc.infinite, c.infinite) << c.line;
        EXPECT_EQ(tc.ponder, c.ponder) << c.line;
        EXPECT_EQ(tc.untimed, c.untimed) << c.line;
        EXPECT_EQ(tc.mateLimit, c.mate) << c.line;
        EXPECT_EQ(tc.depthLimit, c.depth) << c.line;
        EXPECT_EQ(tc.ownTime, c.ownTime) << c.line;
        EXPECT_EQ(tc.searchMoveTexts, c.moves) << c.line;
    }
    // The clock words of go ponder give the limits that ponderhit puts in force.
    EXPECT_EQ(fill("go ponder wtime 60000 btime 60000").hardMs, 14975u);
}

// The Move Overhead reserve comes off the clock once the clock holds twice as much.
TEST(TimeControl, MoveOverhead) {
    struct Case {
        uint32_t overhead;
        const char* line;
        uint32_t softMs, hardMs;
    };
    const Case cases[] = {
        {100, "go wtime 60000 btime 60000", 1247, 14975},
        {0, "go wtime 60000 btime 60000", 1250, 15000},
        {0, "go wtime 1 btime 1", 0, 0},
        {1000, "go wtime 60000 btime 60000", 1229, 14750},
        {5000, "go wtime 10000 btime 10000", 208, 2500},
        {5000, "go wtime 10001 btime 10001", 104, 1250},
        {5000, "go movetime 300", 300, 300},
    };
    for (const Case& c : cases) {
        TimeControl tc;
        ASSERT_TRUE(FillTimeControl(tc, splitTokens(c.line, " "), true, c.overhead)) << c.line;
        EXPECT_EQ(tc.softMs, c.softMs) << c.overhead << " " << c.line;
        EXPECT_EQ(tc.hardMs, c.hardMs) << c.overhead << " " << c.line;
    }
}
