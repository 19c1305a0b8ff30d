// The parameter file read back and eval/defaults.cpp written from it: the road from a `tune`
// run to a build with its weights.
#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "childprocess.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "testutil.h"
#include "tuner/paramfile.h"
#include "tuner/tuner.h"
#include "tunerdir.h"

namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const fs::path DefaultsSource =
    fs::path(__FILE__).parent_path().parent_path().parent_path() / "eval" / "defaults.cpp";

ParamVector defaults() { return ParamVector(DefaultParams, DefaultParams + ParamCount); }

// The tuner writes "vexa.txt" into the current directory.
class ParamFileTest : public TunerDirTest {};

TEST_F(ParamFileTest, DefaultsThroughAParameterFileGiveTheSameSourceByteForByte) {
    ASSERT_TRUE(fs::exists(DefaultsSource)) << DefaultsSource;
    WriteParamFile(defaults());
    ParamVector v;
    std::string error;
    ASSERT_TRUE(ReadParamFile("vexa.txt", v, error)) << error;
    EXPECT_EQ(v, defaults());
    ASSERT_TRUE(WriteDefaultsFile(DefaultsSource.string(), "defaults.cpp", v, error)) << error;
    EXPECT_EQ(readFile("defaults.cpp"), readFile(DefaultsSource.string()));
}

TEST_F(ParamFileTest, EveryValueLandsAtItsPlaceAndTheCommentsStay) {
    // Distinct values of every width, so that a value written to the wrong place shows.
    ParamVector v(ParamCount);
    for (int i = 0; i < ParamCount; i++) v[i] = (i % 7 == 0 ? -1 : 1) * (i * 37 % 12000);
    WriteParamFile(v);
    ParamVector read;
    std::string error;
    ASSERT_TRUE(ReadParamFile("vexa.txt", read, error)) << error;
    ASSERT_EQ(read, v);
    ASSERT_TRUE(WriteDefaultsFile(DefaultsSource.string(), "defaults.cpp", read, error)) << error;

    // Outside the initialiser and on its comment lines the source's text; on its other lines
    // v, in order.
    std::istringstream source(readFile(DefaultsSource.string())), written(readFile("defaults.cpp"));
    std::vector<int32_t> values;
    bool inside = false;
    std::string a, b;
    while (std::getline(source, a)) {
        ASSERT_TRUE(std::getline(written, b)) << "ends before: " << a;
        if (a.rfind("};", 0) == 0) inside = false;
        const bool comment = a.find("//") == a.find_first_not_of(' ');
        if (!inside || comment) {
            EXPECT_EQ(b, a);
        } else {
            std::istringstream cells(b);
            for (std::string cell; std::getline(cells, cell, ',');)
                if (cell.find_first_not_of(' ') != std::string::npos) values.push_back(std::stoi(cell));
        }
        if (a.find("DefaultParams[] = {") != std::string::npos) inside = true;
    }
    EXPECT_FALSE(std::getline(written, b)) << "goes on with: " << b;
    EXPECT_EQ(values, std::vector<int32_t>(v.begin(), v.end()));
}

// One faulty line of an otherwise good parameter file, and what the refusal must name.
struct BadLine {
    const char* what;
    int line;                  // 1-based; the line that is replaced, or removed when text is null
    const char* text;
    const char* mentions;
};

TEST_F(ParamFileTest, AFaultyFileIsRefusedNamingTheLineAndNothingIsWritten) {
    const BadLine cases[] = {
        {"a wrong name", 3, "Mid_Bishops 1", "line 3: expected Mid_Bishop"},
        {"a record out of place", 1, "Mid_Knight 0", "line 1: expected Mid_Pawn"},
        {"a value too few", 16, "Mid_PawnOnBiColor", "line 16: Mid_PawnOnBiColor has 0 values"},
        {"a value too many", 86, "End_Tempo 20 21", "line 86: End_Tempo has 2 values"},
        {"a word for a number", 84, "End_RooksPair six", "line 84: value 1 of End_RooksPair"},
        {"a number with a tail", 86, "End_Tempo 20x", "line 86: value 1 of End_Tempo"},
        {"a lone sign", 86, "End_Tempo -", "line 86: value 1 of End_Tempo"},
        {"a number past 32 bits", 86, "End_Tempo 2147483648", "line 86: value 1 of End_Tempo"},
        {"an empty line", 22, "", "line 22: expected Mid_BishopMobility"},
        {"a missing last line", 86, nullptr, "line 86: missing, expected End_Tempo"},
    };
    WriteParamFile(defaults());
    std::vector<std::string> good;
    {
        std::istringstream in(readFile("vexa.txt"));
        for (std::string line; std::getline(in, line);) good.push_back(line);
    }
    ASSERT_EQ(good.size(), 86u);
    // The names in the cases are the records at those lines.
    ASSERT_EQ(std::string(ParamTable[15].name), "Mid_PawnOnBiColor");
    ASSERT_EQ(std::string(ParamTable[21].name), "Mid_BishopMobility");

    for (const BadLine& c : cases) {
        std::string text;
        for (int k = 0; k < 86; k++) {
            if (k + 1 != c.line) text += good[k] + "\n";
            else if (c.text) text += std::string(c.text) + "\n";
        }
        writeFile("bad.txt", text);
        ParamVector v = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(ReadParamFile("bad.txt", v, error)) << c.what;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(v, (ParamVector{1, 2, 3})) << c.what;
    }

    // A file cut short in its last number still has every record and count; its missing
    // line end gives it away.
    std::string cut = readFile("vexa.txt");
    cut.resize(cut.size() - 2);  // with "\n" line ends, "End_Tempo 20" becomes "End_Tempo 2"
    writeFile("cut.txt", cut);
    ParamVector unchanged = {1, 2, 3};
    std::string cutError;
    EXPECT_FALSE(ReadParamFile("cut.txt", unchanged, cutError));
    EXPECT_NE(cutError.find("cut.txt line 86: no line end"), std::string::npos) << cutError;
    EXPECT_EQ(unchanged, (ParamVector{1, 2, 3}));

    // A line after the last record is refused too, and so is a file that is not there.
    writeFile("long.txt", readFile("vexa.txt") + "Mid_Extra 1\n");
    ParamVector v;
    std::string error;
    EXPECT_FALSE(ReadParamFile("long.txt", v, error));
    EXPECT_NE(error.find("line 87"), std::string::npos) << error;
    EXPECT_FALSE(ReadParamFile("absent.txt", v, error));
    EXPECT_NE(error.find("absent.txt"), std::string::npos) << error;

    // Carriage returns from a copy made on Windows are no fault.
    std::string crlf;
    for (const std::string& line : good) crlf += line + "\r\n";
    writeFile("crlf.txt", crlf);
    EXPECT_TRUE(ReadParamFile("crlf.txt", v, error)) << error;
    EXPECT_EQ(v, defaults());
}

TEST_F(ParamFileTest, TheProgramRewritesTheDefaultsOrRefusesAndLeavesThemAlone) {
    const std::string tool = programPath("vexa-write-defaults");
    if (!fs::exists(tool)) GTEST_SKIP() << "vexa-write-defaults is not built";
    const std::string before = readFile(DefaultsSource.string());
    ParamVector v = defaults();
    v[ParamCount - 1] += 5;  // End_Tempo
    WriteParamFile(v);
    const std::string good = readFile("vexa.txt");

    // A good file rewrites the defaults in place: only End_Tempo's line changes.
    writeFile("defaults.cpp", before);
    ProgramRun run = RunProgram(tool, {"vexa.txt", "--defaults", "defaults.cpp"});
    EXPECT_EQ(run.status, 0) << run.output;
    std::string expected = before;
    const size_t close = expected.find("\n};") + 1;  // End_Tempo's is the last row
    const size_t tempo = expected.rfind('\n', close - 2) + 1;
    expected.replace(tempo, close - tempo, "      " + std::to_string(v[ParamCount - 1]) + ",\n");
    EXPECT_EQ(readFile("defaults.cpp"), expected);

    // A bad one is refused with its line, and the defaults stay as they were.
    std::string bad = good;
    bad.replace(bad.find("Mid_Tempo"), 9, "Mid_Tempi");
    writeFile("bad.txt", bad);
    writeFile("defaults.cpp", before);
    run = RunProgram(tool, {"bad.txt", "--defaults", "defaults.cpp"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("bad.txt line 43: expected Mid_Tempo, found \"Mid_Tempi\""),
              std::string::npos)
        << run.output;
    EXPECT_EQ(readFile("defaults.cpp"), before);
}

TEST_F(ParamFileTest, ADefaultsFileWhoseCommentsStandElsewhereIsRefused) {
    std::string text = readFile(DefaultsSource.string());
    // The comment that opens Mid_Knight moved one row down into the Mid_Pawn table's end.
    const size_t at = text.find("    // Mid_Knight:");
    ASSERT_NE(at, std::string::npos);
    const size_t end = text.find('\n', at) + 1;
    const std::string comment = text.substr(at, end - at);
    text.erase(at, end - at);
    text.insert(text.find('\n', at) + 1, comment);
    writeFile("moved.cpp", text);
    std::string error;
    EXPECT_FALSE(WriteDefaultsFile("moved.cpp", "out.cpp", defaults(), error));
    EXPECT_NE(error.find("Mid_Knight does not begin at value 72"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists("out.cpp"));
}

// Every FEN of the file and every position one legal move from it, evaluated under the
// weights last applied (positions keep running weight sums, so they are set up afresh).
[[maybe_unused]] std::vector<int> evaluations(const std::vector<std::string>& fens) {
    std::vector<int> scores;
    auto pos = newPosition();
    AttackMap attacks{};
    for (const std::string& fen : fens) {
        if (!setFromFen(*pos, fen)) continue;
        scores.push_back(Evaluate(*pos, attacks, pos->pawnTable));
        MoveList list;
        generateLegal(*pos, list);
        for (uint64_t i = 0; i < list.count; i++) {
            makeMove(*pos, list.entries[i].move);
            scores.push_back(Evaluate(*pos, attacks, pos->pawnTable));
            unmakeMove(*pos);
        }
    }
    return scores;
}

TEST_F(ParamFileTest, ATuningEpochBecomesASourceThatCompilesToTheTunersEvaluation) {
#ifdef _WIN32
    GTEST_SKIP() << "compiles and loads a shared object, which this test does on Linux only";
#else
    REQUIRE_SHARED("data/games-small.fen");
    fs::copy_file(sharedDir() + "/data/games-small.fen", "games.fen");

    // 1. One real epoch of `tune`: it writes "vexa.txt" after every accepted change and copies
    //    it to "vexa.txt_1" at the end.
    SetParams(defaults());
    Tuner tuner(2);
    CaptureStdout();
    RunEpoch(tuner, 0);
    GetCapturedStdout();
    const ParamVector tuned = Params;
    int changed = 0;
    for (int i = 0; i < ParamCount; i++) changed += tuned[i] != DefaultParams[i];
    ASSERT_GT(changed, 0) << "the epoch accepted no change";
    const double tunedObjective = Objective(tuner);
    EXPECT_EQ(readFile("vexa.txt_1"), readFile("vexa.txt"));

    // 2. The epoch copy turned into the defaults source, compiled and loaded as the engine's
    //    DefaultParams would be.
    ParamVector read;
    std::string error;
    ASSERT_TRUE(ReadParamFile("vexa.txt_1", read, error)) << error;
    ASSERT_TRUE(WriteDefaultsFile(DefaultsSource.string(), "defaults.cpp", read, error)) << error;
    const std::string compile = std::string(VEXA_CXX_COMPILER) +
                                " -std=c++20 -shared -fPIC -o defaults.so defaults.cpp 2>&1";
    ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
    void* lib = dlopen((dir / "defaults.so").string().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const auto* built = static_cast<const int32_t*>(dlsym(lib, "DefaultParams"));
    ASSERT_NE(built, nullptr) << dlerror();
    const ParamVector compiled(built, built + ParamCount);
    dlclose(lib);
    EXPECT_EQ(compiled, tuned);

    // 3. The same evaluation as the tuner's weights, position by position, and the same
    //    objective.
    std::vector<std::string> fens;
    {
        std::istringstream in(readFile("games.fen"));
        for (std::string line; std::getline(in, line);)
            if (line.size() > 2) fens.push_back(line.substr(2));
    }
    SetParams(tuned);
    const std::vector<int> expected = evaluations(fens);
    SetParams(compiled);
    const std::vector<int> got = evaluations(fens);
    ASSERT_GT(got.size(), 5000u);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(Objective(tuner), tunedObjective);
    // And not the evaluation the defaults give.
    SetParams(defaults());
    EXPECT_NE(evaluations(fens), got);
#endif
}

}  // namespace
