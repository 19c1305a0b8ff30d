// vexa-tune-defaults end to end on the small sample: it may move only the free values of the
// square tables, and its output must be a drop-in copy of eval/defaults.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "childprocess.h"
#include "eval/params.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;

// Three parent_path calls climb from tests/tuner/tunedefaults_test.cpp through tests/tuner and
// tests to the root.
const fs::path SourceRoot = fs::path(__FILE__).parent_path().parent_path().parent_path();

// A file that cannot be opened reads as an empty string, which initialiserValues then turns into
// an empty list.
std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The numbers of the DefaultParams initialiser, comments left out.
std::vector<int> initialiserValues(const std::string& text) {
    std::vector<int> values;
    const size_t open = text.find("DefaultParams[] = {");
    const size_t close = text.find("};", open);
    if (open == std::string::npos || close == std::string::npos) return values;
    // 19 is the length of the opening marker searched for above; change both together.
    std::istringstream lines(text.substr(open + 19, close - open - 19));
    for (std::string line; std::getline(lines, line);) {
        // The comment is cut before splitting, so commas and digits inside it are not parsed. With
        // no comment, find gives npos and the whole line stays.
        line = line.substr(0, line.find("//"));
        std::istringstream cells(line);
        // A trailing comma can leave a blank last cell: "1, 2, " splits into "1", " 2" and " ".
        // Blank cells are skipped because stoi throws on them.
        for (std::string cell; std::getline(cells, cell, ',');)
            if (cell.find_first_not_of(" \t") != std::string::npos)
                values.push_back(std::stoi(cell));
    }
    return values;
}

// Keeps lines whose first non-space text is a comment. On an empty or all-space line both searches
// give npos, so blank lines are kept and compared too. A comment after values is not.
std::vector<std::string> commentLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find("//") == line.find_first_not_of(' ')) out.push_back(line);
    return out;
}

// The values that must keep their built-in numbers: the small tables and the fixed rows.
std::vector<bool> fixedMask() {
    // Everything starts fixed; only 64-value records can have entries cleared below.
    std::vector<bool> fixed(ParamCount, true);
    for (int k = 0; k < PARAM_RECORDS; k++) {
        const ParamDesc& d = ParamTable[k];
        if (d.count != 64) continue;
        // Drops the four-character phase prefix, so Mid_Pawn becomes Pawn; the phase goes to
        // IsFixedWeight separately, as whether the record lies in the first half of the table.
        const std::string base = std::string(d.name).substr(4);
        for (int s = 0; s < 64; s++) fixed[d.offset + s] = IsFixedWeight(base.c_str(), k < PARAM_RECORDS / 2, s);
    }
    return fixed;
}

std::string run(const std::string& program, const std::vector<std::string>& args, int& status) {
    ProgramRun r = RunProgram(program, args);
    status = r.status;
    return r.output;
}

// Picks the training figure with which = 1 and the held-out one with 2, or returns -1 if the line
// is missing. The label becomes part of the pattern, so regex characters in it keep their special
// meaning.
double figure(const std::string& out, const std::string& label, int which) {
    std::smatch m;
    std::regex re(label + R"(\s+training ([0-9.]+), held out ([0-9.]+))");
    if (!std::regex_search(out, m, re)) return -1;
    return std::stod(m[which].str());
}

TEST(TuneDefaults, MovesOnlyFreeValuesAndWritesADropInDefaultsFile) {
    const std::string tool = programPath("vexa-tune-defaults");
    if (!fs::exists(tool)) GTEST_SKIP() << "vexa-tune-defaults is not built";
    REQUIRE_SHARED("data/games-small.fen");
    const fs::path defaults = SourceRoot / "eval" / "defaults.cpp";
    ASSERT_TRUE(fs::exists(defaults)) << defaults;
    const fs::path outDir = makeTempDirectory("tunedefaults-test-");
    ASSERT_FALSE(outDir.empty());
    const fs::path out = outDir / "defaults.cpp";

    int status = -1;
    const std::string log =
        run(tool,
            {"--data", sharedDir() + "/data/games-small.fen", "--defaults", defaults.string(), "--out", out.string(),
             "--iterations", "40", "--min-count", "20", "--threads", "2"},
            status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(log.find("0 of 1800 positions differ"), std::string::npos) << log;

    // The fit lowers the real objective on the part it saw.
    const double before = figure(log, "objective before:", 1);
    const double after = figure(log, "objective after:", 1);
    ASSERT_GT(before, 0) << log;
    // Without this check a missing line, read as -1, would pass the comparison below.
    ASSERT_GT(after, 0) << log;
    EXPECT_LT(after, before);

    // The scale comes first, from the current weights; the tables are then fitted at it, so the
    // error there falls, and before the fit it was no worse than at the tuner's 125.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        log, m, std::regex(R"(scale: ([0-9.]+) \(fitted to the training part with the current weights\))")))
        << log;
    // Kept as printed, because the same text has to match inside the labels below.
    const std::string scale = m[1].str();
    EXPECT_GT(std::stod(scale), 10);
    EXPECT_LT(std::stod(scale), 5000);
    // At 125.00 both "before" labels would name the same line, and the last comparison would prove
    // nothing.
    ASSERT_NE(scale, "125.00") << "the small sample does not fit best at 125";
    const double fittedBefore = figure(log, "error at scale " + scale + " before:", 1);
    const double fittedAfter = figure(log, "error at scale " + scale + " after:", 1);
    const double at125Before = figure(log, "error at scale 125.00 before:", 1);
    ASSERT_GT(fittedBefore, 0) << log;
    ASSERT_GT(fittedAfter, 0) << log;
    ASSERT_GT(at125Before, 0) << log;
    EXPECT_LT(fittedAfter, fittedBefore);
    EXPECT_LE(fittedBefore, at125Before);

    const std::string source = readFile(defaults), tuned = readFile(out);
    // Both files are already in memory, so the output directory can go before the checks.
    fs::remove_all(outDir);
    EXPECT_EQ(commentLines(tuned), commentLines(source));
    const std::vector<int> values = initialiserValues(tuned);
    // Must be fatal: the loop below indexes values by parameter number.
    ASSERT_EQ(values.size(), 2610u);
    // Checks the parser against the compiled-in array, and that the file on disk holds the same
    // numbers.
    ASSERT_EQ(initialiserValues(source), std::vector<int>(DefaultParams, DefaultParams + 2610));

    const std::vector<bool> fixed = fixedMask();
    int moved = 0;
    for (int i = 0; i < ParamCount; i++) {
        // The gtest macro shields its own if/else, so the else below pairs with the test of
        // fixed[i].
        if (fixed[i]) EXPECT_EQ(values[i], DefaultParams[i]) << "value " << i;
        else moved += values[i] != DefaultParams[i];
    }
    // An unchanged copy would pass the fixed-value checks, so a real number of moves is required.
    EXPECT_GT(moved, 100);
}

}  // namespace
