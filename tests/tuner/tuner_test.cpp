#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "eval/evaluate.h"
#include "eval/params.h"
#include "platform/process.h"
#include "cpuaffinity.h"
#include "testutil.h"
#include "tuner/paramfile.h"
#include "tuner/tuner.h"
#include "tunerdir.h"

namespace fs = std::filesystem;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

const std::string START = START_FEN;
const std::string START_BLACK = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1";
constexpr int MID_TEMPO = 1304;
constexpr int END_TEMPO = 2609;

class TunerTest : public TunerDirTest {
protected:
    static void setParam(int index, int32_t value) {
        ParamVector v = Params;
        v[index] = value;
        SetParams(v);
    }

    // The error over the given file contents, with any messages swallowed.
    static double errorOf(const std::string& contents, int threads = 1) {
        writeFile("games.fen", contents);
        Tuner tuner(threads);
        ReadTrainingSet(tuner);
        CaptureStdout();
        double e = PredictionError(tuner);
        GetCapturedStdout();
        return e;
    }
};

// One thread re-reading and re-evaluating every line: what the cached objective must equal.
double referenceObjective(const std::vector<std::string>& lines, Position& pos) {
    AttackMap attacks;
    double sum = 0;
    int n = 0;
    for (const std::string& line : lines) {
        char c = line.empty() ? '\0' : line[0];
        if (c != '1' && c != '0' && c != '=') {
            std::printf("Illegal string: %s\n", line.c_str());
            std::fflush(stdout);
            continue;
        }
        std::string fen = line.size() < 3 ? "" : line.substr(2);
        if (!setFromFen(pos, fen)) {
            std::printf("ERR FEN: %s\n", fen.c_str());
            std::fflush(stdout);
            continue;
        }
        int e = Evaluate(pos, attacks, pos.pawnTable);
        int s = pos.sideToMove == WHITE ? e : -e;
        double p = 1.0 / (1.0 + std::exp(-s / 125.0));
        double target = c == '1' ? 1.0 : c == '0' ? 0.0 : 0.5;
        sum += (p - target) * (p - target);
        n++;
    }
    double penalty = 0;
    for (int32_t v : Params) penalty += static_cast<int32_t>(static_cast<uint32_t>(v) * static_cast<uint32_t>(v));
    penalty = penalty * 1e-10 / Params.size();
    return penalty + std::sqrt(sum / n);
}

std::string readFileOf(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of a file, each without the line end a text-mode stream writes.
std::vector<std::string> splitLines(const std::string& text) {
    const std::string end = TEXT_LINE_END;
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (end == "\r\n" && !line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST_F(TunerTest, ErrorOfSingleLinesFollowsTheLogisticFromWhitesSide) {
    // The start position scores exactly Mid_Tempo for the side to move, so the prediction is
    // known in closed form: p = 1 / (1 + e^-1) when White is to move.
    setParam(MID_TEMPO, 125);
    const double high = 0.7310585786300049, low = 0.2689414213699951;
    struct Case { std::string line; double error; };
    const Case cases[] = {
        {"= " + START, high - 0.5},
        {"1 " + START, low},
        {"0 " + START, high},
        {"= " + START_BLACK, high - 0.5},  // p = low: White's side is the worse one
        {"1 " + START_BLACK, high},
        {"0 " + START_BLACK, low},
    };
    for (const Case& c : cases) EXPECT_NEAR(errorOf(c.line + "\n"), c.error, 1e-12) << c.line;

    // With the evaluation at 0, p is exactly one half.
    setParam(MID_TEMPO, 0);
    setParam(END_TEMPO, 0);
    EXPECT_EQ(errorOf("1 " + START + "\n"), 0.5);
    EXPECT_EQ(errorOf("0 " + START_BLACK + "\n"), 0.5);
    EXPECT_EQ(errorOf("= " + START_BLACK + "\n"), 0.0);
}

TEST_F(TunerTest, DefaultWeightsScoreRealPositions) {
    // The start position evaluates to 37 with the default weights.
    EXPECT_NEAR(errorOf("= " + START + "\n"), 0.07346439361324941, 1e-12);
    // White a queen up with Black to move: a White win is predicted well, a Black win badly.
    const std::string queenUp = "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1";
    EXPECT_LT(errorOf("1 " + queenUp + "\n"), 0.1);
    EXPECT_GT(errorOf("0 " + queenUp + "\n"), 0.9);
}

TEST_F(TunerTest, ObjectiveIsPenaltyPlusError) {
    writeFile("games.fen", "1 " + START + "\n0 " + START_BLACK + "\n");
    Tuner tuner(1);
    ReadTrainingSet(tuner);
    double e = PredictionError(tuner);
    EXPECT_EQ(tuner.evaluations, 0u);
    double j = Objective(tuner);
    EXPECT_EQ(tuner.evaluations, 1u);
    EXPECT_EQ(j, Penalty(Params) + e);
    EXPECT_GT(Penalty(Params), 0.0);
}

TEST_F(TunerTest, PenaltySquaresAsSigned32BitValues) {
    struct Case { ParamVector v; double expected; };
    const Case cases[] = {
        {{3, -4}, 25 * 1e-10 / 2},
        {{0, 0, 0, 0}, 0.0},
        {{70000}, 605032704 * 1e-10 / 1},    // 4.9e9 wraps to 605032704
        {{46341, 1}, -2147479014 * 1e-10 / 2},  // 46341^2 wraps below zero
    };
    for (const Case& c : cases) EXPECT_EQ(Penalty(c.v), c.expected);
}

// Windows' text-mode reads end a file at a Ctrl-Z byte; the lines after one still count.
TEST_F(TunerTest, CtrlZInTheTrainingFileIsALineLikeAnyOther) {
    writeFile("games.fen", "1 " + START + "\r\n\x1a\r\n0 " + START_BLACK + "\r\n");
    Tuner tuner(1);
    ReadTrainingSet(tuner);
    EXPECT_EQ(tuner.lines, (std::vector<std::string>{"1 " + START, "\x1a", "0 " + START_BLACK}));
}

TEST_F(TunerTest, BadLinesAreReportedOnceAndLeftOut) {
    writeFile("games.fen", "= " + START + "\r\n" + "\n" + "x junk\r\n" + "0 notafen\n" + "1\n" +
                               "1 " + START_BLACK + "\n");
    const std::string messages =
        "Illegal string: \n"
        "Illegal string: x junk\n"
        "Invalid fen notafen\n"
        "ERR FEN: notafen\n"
        "Invalid fen \n"
        "ERR FEN: \n";
    Tuner tuner(1);
    double first = 0;
    // Every epoch reads the file again; what was reported stays reported.
    for (int epoch = 0; epoch < 2; epoch++) {
        ReadTrainingSet(tuner);
        ASSERT_EQ(tuner.lines.size(), 6u);  // the final newline adds no line
        for (int k = 0; k < 3; k++) {
            CaptureStdout();
            double e = PredictionError(tuner);
            EXPECT_EQ(GetCapturedStdout(), epoch == 0 && k == 0 ? messages : "") << epoch << " " << k;
            if (epoch == 0 && k == 0) first = e;
            EXPECT_EQ(e, first);
        }
    }
    // A line not seen before is reported; one seen before, in another place, is not.
    SetTrainingSet(tuner, {"0 notafen", "x other junk", "= " + START});
    CaptureStdout();
    PredictionError(tuner);
    EXPECT_EQ(GetCapturedStdout(), "Illegal string: x other junk\n");
    // Only the two usable lines count, in N as well as in the sum.
    EXPECT_EQ(first, errorOf("= " + START + "\n1 " + START_BLACK + "\n"));
}

TEST_F(TunerTest, MissingFileGivesNoLineAndNaN) {
    Tuner tuner;
    ReadTrainingSet(tuner);
    EXPECT_TRUE(tuner.lines.empty());
    CaptureStdout();
    double j = Objective(tuner);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_TRUE(std::isnan(j));
}

// The cached objective on one thread and on eight, beside the reference, each keeping its
// pawn table from evaluation to evaluation. A tuner reports a bad line only the first time, the
// reference every time.
struct Comparison {
    Tuner one{1}, many{8};
    std::unique_ptr<Position> reference = newPosition();
    std::set<std::string> reported;

    std::string firstTimeOnly(const std::string& messages) {
        std::string kept;
        std::istringstream in(messages);
        for (std::string line; std::getline(in, line);)
            if (reported.insert(line).second) kept += line + "\n";
        return kept;
    }

    void setLines(const std::vector<std::string>& lines) {
        SetTrainingSet(one, lines);
        SetTrainingSet(many, lines);
    }

    void expectSame(const std::string& what) {
        ASSERT_EQ(one.lines, many.lines);
        CaptureStdout();
        double expected = referenceObjective(one.lines, *reference);
        std::string expectedOut = firstTimeOnly(GetCapturedStdout());
        CaptureStdout();
        double a = Objective(one);
        std::string outOne = GetCapturedStdout();
        CaptureStdout();
        double b = Objective(many);
        std::string outMany = GetCapturedStdout();
        EXPECT_EQ(a, expected) << what;
        EXPECT_EQ(b, expected) << what;
        EXPECT_EQ(outOne, expectedOut) << what;
        EXPECT_EQ(outMany, expectedOut) << what;
    }
};

std::vector<std::string> smallFile() {
    std::vector<std::string> lines = splitLines(readFileOf(sharedDir() + "/data/games-small.fen"));
    EXPECT_GT(lines.size(), 1000u);
    return lines;
}

TEST_F(TunerTest, ParallelObjectiveEqualsOneThreadRereading) {
    REQUIRE_SHARED("data/games-small.fen");
    std::vector<std::string> lines = smallFile();
    // Bad lines scattered through the file: their messages must keep their places.
    lines.insert(lines.begin() + 17, "");
    lines.insert(lines.begin() + 400, "= 8/8/8/8/8/8/8/8 w - - 0 1");
    lines.insert(lines.begin() + 1200, "? " + START);
    lines.push_back("1 rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x");

    Comparison c;
    c.setLines(lines);
    ShuffleTrainingSet(c.one);
    ShuffleTrainingSet(c.many);

    // Defaults; a few single changes (piece-square weights move the running sums of every
    // position); then every weight changed at once.
    std::vector<ParamVector> vectors{saved};
    for (int index : {64 + 27, 1305 + 36, 1213 + 5, 896 + 40, MID_TEMPO}) {
        ParamVector v = vectors.back();
        v[index] += 23;
        vectors.push_back(v);
    }
    ParamVector shaken = saved;
    for (size_t i = 0; i < shaken.size(); i++) shaken[i] += static_cast<int32_t>(i * 7919 % 41) - 20;
    vectors.push_back(shaken);

    for (size_t k = 0; k < vectors.size(); k++) {
        SetParams(vectors[k]);
        c.expectSame("vector " + std::to_string(k));
    }
}

TEST_F(TunerTest, ParallelObjectiveFollowsStructuresSharingAPawnKey) {
    REQUIRE_SHARED("data/games-small.fen");
    // Pairs from the full training file whose different pawn structures share a 32-bit key.
    const std::string pairs[][2] = {
        {"= 6k1/R2p1pp1/2b1n3/5Bp1/3B4/1rP2P2/6PP/5K2 b - - 4 32",
         "1 3Q4/k4p2/P7/2p3p1/8/P3B3/P4PK1/1R6 w - - 1 38"},
        {"0 8/8/8/p3k3/8/1PK4p/8/8 b - - 1 52",
         "= 5b2/ppp3p1/4kp2/7r/2P3RP/1P6/P4P2/2BK4 b - - 4 25"},
        {"1 2R2bk1/7p/5Q2/7P/3P1K2/1P2PP2/8/6r1 b - - 6 56",
         "0 8/1pkr2p1/5p2/p1n5/2Pb4/5B1Q/P2q2PP/3R3K b - - 2 30"},
    };
    // The second of a pair really is scored differently after the first.
    {
        auto first = newPosition(pairs[0][0].substr(2));
        auto second = newPosition(pairs[0][1].substr(2));
        ASSERT_TRUE(first && second);
        ASSERT_EQ(first->pawnKey, second->pawnKey);
        AttackMap attacks;
        int fresh = Evaluate(*second, attacks, second->pawnTable);
        Evaluate(*first, attacks, first->pawnTable);
        EXPECT_NE(Evaluate(*second, attacks, first->pawnTable), fresh);
    }

    // Spread over the slices of eight threads, and repeated, so that a structure must be
    // found in another thread's part of the file.
    std::vector<std::string> lines = smallFile();
    size_t n = lines.size();
    for (int k = 0; k < 3; k++) {
        lines.insert(lines.begin() + n * (k + 1) / 20, pairs[k][0]);
        lines.insert(lines.begin() + n * (k + 10) / 20, pairs[k][1]);
        lines.insert(lines.begin() + n * (k + 14) / 20, pairs[k][0]);
        lines.insert(lines.begin() + n * (k + 17) / 20, pairs[k][1]);
    }
    Comparison c;
    c.setLines(lines);
    // The first evaluation finds an empty table, later ones the settled one.
    for (int k = 0; k < 3; k++) c.expectSame("evaluation " + std::to_string(k));
    // A new reading of the file keeps the table of the last one.
    c.setLines(lines);
    ShuffleTrainingSet(c.one);
    ShuffleTrainingSet(c.many);
    for (int k = 0; k < 2; k++) c.expectSame("shuffled, evaluation " + std::to_string(k));
    c.setLines(std::vector<std::string>(lines.rbegin(), lines.rend()));
    for (int k = 0; k < 2; k++) c.expectSame("reversed, evaluation " + std::to_string(k));
}

// Feeds fixed outputs, so that rejected draws can be seen.
struct ScriptedGenerator {
    std::vector<uint32_t> outputs;
    size_t next = 0;
    uint32_t operator()() { return outputs.at(next++); }
};

TEST_F(TunerTest, UniformDrawRejectsTheIncompleteLastBlock) {
    // m = 3: 4294967295 / 3 = 1431655765, so 4294967295 falls in the incomplete block.
    ScriptedGenerator three{{4294967295u, 7}};
    EXPECT_EQ(UniformBelow(three, 3), 1u);
    EXPECT_EQ(three.next, 2u);
    // m = 4 divides 2^32: every output is accepted.
    ScriptedGenerator four{{4294967295u}};
    EXPECT_EQ(UniformBelow(four, 4), 3u);
    EXPECT_EQ(four.next, 1u);
    ScriptedGenerator one{{12345}};
    EXPECT_EQ(UniformBelow(one, 1), 0u);
}

TEST_F(TunerTest, ShuffleIsTheSameEveryTime) {
    // MT19937's first outputs from seed 5489 are 3499211612 and 581869302: both even, and the
    // second divisible by 3, so lines 0/1 then 2/0 are swapped.
    Tuner tuner(1);
    SetTrainingSet(tuner, {"a", "b", "c"});
    ShuffleTrainingSet(tuner);
    EXPECT_EQ(tuner.lines, (std::vector<std::string>{"c", "a", "b"}));

    std::vector<std::string> lines;
    for (int i = 0; i < 500; i++) lines.push_back(std::to_string(i));
    SetTrainingSet(tuner, lines);
    ShuffleTrainingSet(tuner);
    std::vector<std::string> first = tuner.lines;
    SetTrainingSet(tuner, lines);
    ShuffleTrainingSet(tuner);
    EXPECT_EQ(tuner.lines, first);
    EXPECT_NE(first, lines);
    std::sort(first.begin(), first.end());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(first, lines);

    SetTrainingSet(tuner, {});
    ShuffleTrainingSet(tuner);
    EXPECT_TRUE(tuner.lines.empty());
}

TEST_F(TunerTest, ProgressLineFormat) {
    struct Case { uint32_t now, start; double best, j0; int index; int32_t value; std::string line; };
    const Case cases[] = {
        {5999, 0, 0.304564, 0.31, 12, -5,
         "00:00:05       0.304564 -1.75355 % Param_12 = -5          \r"},
        {3723000, 0, 0.5, 0.5, 2609, 20, "01:02:03       0.5      0 % Param_2609 = 20          \r"},
        {360000000u + 3723000u, 0, 0.25, 0.5, 0, 0,
         "101:02:03       0.25     -50 % Param_0 = 0          \r"},
        // The 32-bit clock wrapped since the start.
        {4000, 4294966296u, 0.123456789, 0.125, 7, 3,
         "00:00:05       0.123457 -1.23457 % Param_7 = 3          \r"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressLine(c.now, c.start, c.best, c.j0, c.index, c.value), c.line);

    std::string nan = ProgressLine(0, 0, std::nan(""), std::nan(""), 1, 2);
    EXPECT_EQ(nan.find("00:00:00       nan"), 0u) << nan;
}

// Tuning ends when it is killed, so vexa.txt is replaced in one step: whoever reads it sees the
// old file or the new one whole, and a new file that cannot be written leaves the old one.
TEST_F(TunerTest, ParamFileIsReplacedWhole) {
    ParamVector first = Params, second = Params;
    second[0] += 1;
    WriteParamFile(first);
    const std::string before = readFileOf("vexa.txt");
    ASSERT_FALSE(before.empty());
#ifndef _WIN32
    // A reader of the old file (Windows cannot replace a file that is open).
    std::ifstream reader("vexa.txt", std::ios::binary);
    WriteParamFile(second);
    std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, before);
    reader.close();
#else
    WriteParamFile(second);
#endif
    const std::string after = readFileOf("vexa.txt");
    ParamVector read = first;
    std::string error;
    EXPECT_TRUE(ReadParamFile("vexa.txt", read, error)) << error;
    EXPECT_EQ(read, second);
    EXPECT_FALSE(std::filesystem::exists("vexa.txt.new"));

    std::filesystem::create_directory("vexa.txt.new");
    WriteParamFile(first);
    EXPECT_EQ(readFileOf("vexa.txt"), after);
    std::filesystem::remove("vexa.txt.new");
}

TEST_F(TunerTest, ParamFileListsEveryRecordWithItsValues) {
    ParamVector v = Params;
    for (size_t i = 0; i < v.size(); i++) v[i] = static_cast<int32_t>(i) - 1000;
    WriteParamFile(v);
    std::string text = readFile("vexa.txt");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::vector<std::string> lines = splitLines(text);
    ASSERT_EQ(lines.size(), 86u);
    // A text file of the system: every line ends as a text-mode stream ends it.
    const std::string end = TEXT_LINE_END;
    size_t ends = 0;
    for (size_t at = 0; (at = text.find(end, at)) != std::string::npos; at += end.size()) ends++;
    EXPECT_EQ(ends, 86u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), end == "\r\n" ? 86 : 0);
    int numbers = 0;
    for (size_t k = 0; k < lines.size(); k++) {
        const ParamDesc& d = ParamTable[k];
        EXPECT_NE(lines[k].back(), ' ');
        std::istringstream in(lines[k]);
        std::string name;
        in >> name;
        EXPECT_EQ(name, d.name);
        int32_t x;
        int j = 0;
        while (in >> x) {
            EXPECT_EQ(x, v[d.offset + j]) << d.name << " " << j;
            j++;
        }
        EXPECT_EQ(j, d.count) << d.name;
        numbers += j;
    }
    EXPECT_EQ(numbers, 2610);
    EXPECT_EQ(lines[85].rfind("End_Tempo 1609", 0), 0u);
}

// A pass over one weight whose objective is a function of that weight alone.
struct ScriptedPass {
    int index;
    std::vector<int32_t> tried;  // the weight's value at each evaluation
    std::string output;

    template <class F>
    int32_t run(Tuner& tuner, F f) {
        ParamVector v = Params;
        CaptureStdout();
        RunPass(tuner, v, {index}, [&] {
            tried.push_back(Params[index]);
            return f(Params[index]);
        });
        output = GetCapturedStdout();
        EXPECT_EQ(Params, v);
        return v[index];
    }
};

TEST_F(TunerTest, DescentStepsOneUnitAtATimeAndRetriesUpward) {
    Tuner tuner(1);
    const int index = 1178 + 4;
    const int32_t v0 = Params[index];

    ScriptedPass up{index, {}, {}};
    EXPECT_EQ(up.run(tuner, [&](int32_t x) { return std::abs(x - (v0 + 3)) + 1.0; }), v0 + 3);
    EXPECT_EQ(up.tried, (std::vector<int32_t>{v0, v0 + 1, v0 + 2, v0 + 3, v0 + 4, v0 + 2}));
    EXPECT_EQ(up.output.rfind("Algorithm:     coordinate descent\nParameters:    2610\n"
                              "Initial value: 4\n", 0), 0u);
    EXPECT_EQ(std::count(up.output.begin(), up.output.end(), '\r'), 4);  // one + one per change
    EXPECT_NE(up.output.find("% Param_1182 = " + std::to_string(v0 + 3) + " "), std::string::npos);
    EXPECT_EQ(up.output.substr(up.output.size() - 3), "\r\n\n");
    std::string file = readFile("vexa.txt");
    EXPECT_NE(file.find("Mid_KnightMobility "), std::string::npos);
    ParamVector expected = saved;
    expected[index] = v0 + 3;
    WriteParamFile(expected);
    EXPECT_EQ(readFile("vexa.txt"), file);

    SetParams(saved);
    ScriptedPass down{index, {}, {}};
    EXPECT_EQ(down.run(tuner, [&](int32_t x) { return std::abs(x - (v0 - 2)) + 1.0; }), v0 - 2);
    EXPECT_EQ(down.tried, (std::vector<int32_t>{v0, v0 + 1, v0 - 1, v0, v0 - 2, v0 - 1, v0 - 3}));
}

TEST_F(TunerTest, DescentRejectsEqualAndNaN) {
    Tuner tuner(1);
    const int index = 500;
    const int32_t v0 = Params[index];
    for (double j : {0.25, std::nan("")}) {
        ScriptedPass flat{index, {}, {}};
        EXPECT_EQ(flat.run(tuner, [j](int32_t) { return j; }), v0);
        EXPECT_EQ(flat.tried, (std::vector<int32_t>{v0, v0 + 1, v0 - 1}));
        EXPECT_FALSE(fs::exists("vexa.txt"));
    }
}

TEST_F(TunerTest, WeightThatNoStepImprovesCostsTwoEvaluations) {
    // Mid_Pawn on a8, a7 ... h8 never reach the tables: only the penalty moves, up either way.
    writeFile("games.fen", "= " + START + "\n1 " + START_BLACK + "\n");
    Tuner tuner(1);
    ReadTrainingSet(tuner);
    std::vector<int> order{0, 7, 1305};
    for (int i : order) ASSERT_EQ(Params[i], 0) << i;
    ParamVector v = Params;
    CaptureStdout();
    RunPass(tuner, v, order, [&] { return Objective(tuner); });
    GetCapturedStdout();
    EXPECT_EQ(tuner.evaluations, 1u + 2 * order.size());
    EXPECT_EQ(v, saved);
    EXPECT_FALSE(fs::exists("vexa.txt"));
}

TEST_F(TunerTest, EpochWithoutUsablePositionSaysSoAndWritesNothing) {
    struct Case {
        const char* name;
        const char* contents;  // nullptr: no training file
        const char* message;
    };
    const Case cases[] = {
        {"no file", nullptr, "Cannot read games.fen: nothing to tune\n"},
        {"empty file", "", "No usable position in games.fen: nothing to tune\n"},
        {"blank lines", "\n\r\n\n", "No usable position in games.fen: nothing to tune\n"},
        {"no result character", "x rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n",
         "No usable position in games.fen: nothing to tune\n"},
        {"bad FENs", "1 8/8/8/8/8/8/8/8 w - - 0 1\n= nonsense\n0\n1 4k3\n",
         "No usable position in games.fen: nothing to tune\n"},
    };
    for (const Case& c : cases) {
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
        if (c.contents) writeFile("games.fen", c.contents);
        // A parameter file of an earlier run is left as it was.
        const std::string earlier("old\r\nfile\0with a zero", 21);
        writeFile("vexa.txt", earlier);
        Tuner tuner(1);
        for (int k = 0; k < 2; k++) {
            CaptureStdout();
            EXPECT_EQ(RunEpoch(tuner, k), EPOCH_NOTHING_TO_TUNE) << c.name;
            EXPECT_EQ(GetCapturedStdout(), c.message) << c.name;
        }
        EXPECT_EQ(tuner.evaluations, 0u) << c.name;
        EXPECT_EQ(Params, saved) << c.name;
        EXPECT_EQ(readFile("vexa.txt"), earlier) << c.name;
        int files = 0;
        for (const auto& entry : fs::directory_iterator(dir)) files += entry.path().filename() != "games.fen";
        EXPECT_EQ(files, 1) << c.name << ": only the earlier parameter file";
    }
}

TEST_F(TunerTest, EpochCopyIsTheParameterFileByteForByte) {
    const std::string earlier("old\r\nfile\0with a zero", 21);
    writeFile("vexa.txt", earlier);
    CopyParamFile(1);
    EXPECT_EQ(readFile("vexa.txt_2"), earlier);
    EXPECT_EQ(readFile("vexa.txt"), earlier);
    // Without a parameter file the copy is made empty.
    fs::remove("vexa.txt");
    CopyParamFile(2);
    ASSERT_TRUE(fs::exists("vexa.txt_3"));
    EXPECT_EQ(fs::file_size("vexa.txt_3"), 0u);
}

TEST_F(TunerTest, EpochMovesOnlyTheWeightThatHelps) {
    // With every weight 0 the start position scores Mid_Tempo for the side to move and nothing
    // else, and the bare kings score 0. Two White wins and one Black win from the start position
    // are fitted best by p = 2/3: Mid_Tempo climbs one unit at a time to the best integer score,
    // and every other weight would only add penalty.
    SetParams(ParamVector(ParamCount, 0));
    writeFile("games.fen", "1 " + START + "\n0 " + START + "\n1 " + START + "\n" +
                               "= 8/5k2/8/8/8/2K5/8/8 b - - 0 60\n");
    int bestScore = 0;
    auto fit = [](int s) {
        double p = 1.0 / (1.0 + std::exp(-s / 125.0));
        return 2 * (p - 1) * (p - 1) + p * p;
    };
    for (int s = 0; s < 400; s++)
        if (fit(s) < fit(bestScore)) bestScore = s;
    ASSERT_GT(bestScore, 50);

    double j0;
    {
        Tuner before(1);
        ReadTrainingSet(before);
        CaptureStdout();
        j0 = Objective(before);
        GetCapturedStdout();
    }
    // The epoch reads the file itself.
    Tuner tuner(1);
    CaptureStdout();
    RunEpoch(tuner, 0);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out.rfind("Epoch #0\nAlgorithm:     coordinate descent\n", 0), 0u);

    ParamVector expected(ParamCount, 0);
    expected[MID_TEMPO] = bestScore;
    EXPECT_EQ(Params, expected);
    EXPECT_LT(Objective(tuner), j0);
    // J0, two tries per weight, one more for each accepted step up, and the check above.
    EXPECT_EQ(tuner.evaluations, 1 + 2u * ParamCount + bestScore + 1);
    EXPECT_NE(out.find("% Param_1304 = " + std::to_string(bestScore) + " "), std::string::npos);

    std::string file = readFile("vexa.txt");
    EXPECT_EQ(readFile("vexa.txt_1"), file);
    WriteParamFile(expected);
    EXPECT_EQ(readFile("vexa.txt"), file);
}

// Whether a file or folder without write permission keeps this process out; it does not for
// an administrator.
bool permissionsHold() {
    const fs::path probe = "permission-probe";
    { std::ofstream(probe) << "x"; }
    fs::permissions(probe, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const bool holds = !std::fstream(probe, std::ios::in | std::ios::out);
    fs::permissions(probe, fs::perms::owner_write, fs::perm_options::add);
    fs::remove(probe);
    return holds;
}

// `tune` from the start to where it returns, over small folders: it refuses at once where it
// could not write its results, stops once the weights converge, never writes a numbered copy
// that repeats the last one, reports each unusable line once and clears a half-written file
// left by a kill. Every weight starts at 0: the bare kings then score 0 and the start position
// Mid_Tempo for the side to move.
TEST_F(TunerTest, TuneRunsToItsEndOverSmallFolders) {
    const std::string kingsDrawn = "= 8/5k2/8/8/8/2K5/8/8 b - - 0 60\n";
    // Two White wins and a Black win from the start: Mid_Tempo climbs to its best in epoch 0.
    const std::string tempoToFit = "1 " + START + "\n0 " + START + "\n1 " + START + "\n" + kingsDrawn;
    const std::string junk = "x junk\n1 notafen\n";
    const std::string earlier = "an earlier run's file\n";
    struct Fixture {
        std::string name;
        std::function<void()> setUp;
        std::string last;     // the line tune ends with
        int epochs;           // "Epoch #" lines
        int copies;           // numbered copies written
        bool permissionsOnly;  // the fixture relies on write permission holding
    };
    const std::string refused = "Cannot write vexa.txt (";
    const std::vector<Fixture> fixtures = {
        {"vexa.txt is a folder", [&] { writeFile("games.fen", tempoToFit); fs::create_directory("vexa.txt"); },
         refused + "it is a folder): nothing to tune", 0, 0, false},
        {"vexa.txt.new is a folder with a file in it",
         [&] {
             writeFile("games.fen", tempoToFit);
             fs::create_directory("vexa.txt.new");
             writeFile("vexa.txt.new/x", "x");
         },
         refused + "vexa.txt.new, written first, is a folder): nothing to tune", 0, 0, false},
        {"vexa.txt cannot be written",
         [&] {
             writeFile("games.fen", tempoToFit);
             writeFile("vexa.txt", earlier);
             fs::permissions("vexa.txt", fs::perms::owner_write, fs::perm_options::remove);
         },
         refused + "it cannot be opened for writing): nothing to tune", 0, 0, true},
#ifndef _WIN32
        {"the folder cannot be written",
         [&] {
             writeFile("games.fen", tempoToFit);
             fs::permissions(".", fs::perms::owner_write, fs::perm_options::remove);
         },
         refused + "no file can be made in this folder): nothing to tune", 0, 0, true},
#endif
        {"fitted already", [&] { writeFile("games.fen", kingsDrawn); },
         "The weights have converged: epoch #0 changed none of them; vexa.txt holds them", 1, 1, false},
        {"fitted already, with an earlier run's files",
         [&] {
             writeFile("games.fen", kingsDrawn);
             writeFile("vexa.txt", earlier);
             writeFile("vexa.txt.new", "half a fi");
         },
         "The weights have converged: epoch #0 changed none of them; vexa.txt holds them", 1, 1, false},
        {"one weight to fit", [&] { writeFile("games.fen", tempoToFit); },
         "The weights have converged: epoch #1 changed none of them; vexa.txt holds them", 2, 1, false},
        {"one weight to fit among unusable lines", [&] { writeFile("games.fen", junk + tempoToFit + junk); },
         "The weights have converged: epoch #1 changed none of them; vexa.txt holds them", 2, 1, false},
    };
    const bool permissions = permissionsHold();
    for (const Fixture& f : fixtures) {
        if (f.permissionsOnly && !permissions) continue;
        fs::current_path(home);
        fs::remove_all(dir);
        fs::create_directory(dir);
        fs::current_path(dir);
        SetParams(ParamVector(ParamCount, 0));
        f.setUp();

        CaptureStdout();
        Tune();
        const std::string out = GetCapturedStdout();
        fs::permissions(".", fs::perms::owner_all, fs::perm_options::add);
        if (fs::exists("vexa.txt")) fs::permissions("vexa.txt", fs::perms::owner_write, fs::perm_options::add);

        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        ASSERT_FALSE(lines.empty()) << f.name;
        EXPECT_EQ(lines.back(), f.last) << f.name;
        int epochs = 0;
        for (const std::string& line : lines) epochs += line.rfind("Epoch #", 0) == 0;
        EXPECT_EQ(epochs, f.epochs) << f.name;
        for (const char* message : {"Illegal string: x junk\n", "Invalid fen notafen\n", "ERR FEN: notafen\n"}) {
            size_t count = 0;
            for (size_t at = out.find(message); at != std::string::npos; at = out.find(message, at + 1)) count++;
            EXPECT_EQ(count, out.find("x junk") == std::string::npos ? 0u : 1u) << f.name << ": " << message;
        }

        int copies = 0;
        for (int k = 1; k <= 10; k++) copies += fs::exists("vexa.txt_" + std::to_string(k));
        EXPECT_EQ(copies, f.copies) << f.name;
        if (f.epochs == 0) {
            EXPECT_EQ(Params, ParamVector(ParamCount, 0)) << f.name;
            continue;
        }
        EXPECT_FALSE(fs::exists("vexa.txt.new")) << f.name;
        // The file holds the weights tuning ended with, and so does the last copy.
        const std::string file = readFile("vexa.txt");
        EXPECT_EQ(readFile("vexa.txt_" + std::to_string(f.copies)), file) << f.name;
        const ParamVector ended = Params;
        WriteParamFile(ended);
        EXPECT_EQ(readFile("vexa.txt"), file) << f.name;
        EXPECT_EQ(ended[MID_TEMPO] != 0, f.epochs > 1) << f.name;
    }
}

// tune's threads follow the CPUs the process may run on, not the machine's count.
TEST_F(TunerTest, DefaultThreadsAreTheCpusTheProcessMayUse) {
    const int all = UsableCpuCount();
    EXPECT_EQ(Tuner().maxThreads, all);
    {
        TwoCpus two;
        if (!two.held()) GTEST_SKIP() << "fewer than two CPUs to choose from";
        EXPECT_EQ(UsableCpuCount(), 2);
        EXPECT_EQ(Tuner().maxThreads, 2);
    }
    EXPECT_EQ(UsableCpuCount(), all);
}

}  // namespace
