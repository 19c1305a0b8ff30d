// Tablebases through the real program: SyzygyPath and the root answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "board/notation.h"
#include "search/tablebase.h"
#include "testutil.h"

namespace {

const std::string VEXA = std::string(VEXA_BINARY_DIR) + "/vexa";

// Feeds the commands, gives the program `waitSeconds` to answer, then sends quit.
std::vector<std::string> runVexa(const std::string& commands, int waitSeconds) {
    std::string script = (std::filesystem::temp_directory_path() /
                          ("vexa-tb-uci-" + std::to_string(::getpid()) + ".txt"))
                             .string();
    std::ofstream(script) << commands;
    std::string shell = "(cat '" + script + "'; sleep " + std::to_string(waitSeconds) + "; echo quit) | '" +
                        VEXA + "'";
    std::vector<std::string> lines;
    FILE* out = popen(shell.c_str(), "r");
    if (out == nullptr) return lines;
    char buffer[4096];
    std::string line;
    while (std::fgets(buffer, sizeof(buffer), out)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            lines.push_back(line);
            line.clear();
        }
    }
    pclose(out);
    std::filesystem::remove(script);
    return lines;
}

int countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

std::string bestMoveOf(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (l.rfind("bestmove ", 0) == 0) return l.substr(9);
    return "";
}

class TablebaseProgram : public ::testing::Test {
protected:
    static void TearDownTestSuite() { InitTablebases("<empty>"); }
};

TEST_F(TablebaseProgram, RookEndingRootAnsweredByTables) {
    REQUIRE_SHARED("syzygy/probes.txt");
    if (!std::filesystem::exists(VEXA)) GTEST_SKIP() << VEXA << " is not built";
    const std::string fen = "8/8/8/4k3/8/8/8/R3K3 w - - 0 1";
    const std::string dir = sharedDir() + "/syzygy";

    // The move the tables name, probed in this process.
    testing::internal::CaptureStdout();
    InitTablebases(dir);
    testing::internal::GetCapturedStdout();
    auto pos = newPosition(fen);
    Move expected;
    int wdl;
    ASSERT_TRUE(ProbeRoot(*pos, expected, wdl));
    ASSERT_EQ(wdl, 2);
    ASSERT_NE(expected, MOVE_NONE);

    std::vector<std::string> with = runVexa("uci\nsetoption name SyzygyPath value " + dir +
                                                "\nposition fen " + fen + "\ngo depth 8\n",
                                            1);
    EXPECT_EQ(countPrefix(with, "Found 51 tablebases."), 1);
    EXPECT_EQ(countPrefix(with, "bestmove "), 1);
    EXPECT_EQ(countPrefix(with, "info"), 0);
    EXPECT_EQ(bestMoveOf(with), moveToText(expected));

    // Unloaded again, the same position is searched.
    std::vector<std::string> without =
        runVexa("setoption name SyzygyPath value " + dir + "\nsetoption name SyzygyPath value <empty>\n" +
                    "position fen " + fen + "\ngo depth 8\n",
                1);
    EXPECT_EQ(countPrefix(without, "Found "), 1);  // only the first setoption prints
    EXPECT_EQ(countPrefix(without, "bestmove "), 1);
    EXPECT_GT(countPrefix(without, "info depth"), 0);
}

}  // namespace
