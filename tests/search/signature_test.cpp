// The bench programs' node counts are the search's signature. Both builds must search the
// same trees, and the total must stay the recorded one: a change to any pruning, reduction
// or extension rule, to the ordering or to the evaluation shows in it.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int SIGNATURE_DEPTH = 10;
constexpr const char* SIGNATURE = "Nodes: 3587031";

FILE* startBench(const std::string& program) {
    const std::string command = std::string(VEXA_BINARY_DIR) + "/" + program + " " + std::to_string(SIGNATURE_DEPTH);
    FILE* out = popen(command.c_str(), "r");
    EXPECT_NE(out, nullptr) << command;
    return out;
}

// The program's report without its timing: the position lines lose their " time N ms".
// The report is a few kilobytes, so a program can finish while the other one is read.
std::vector<std::string> benchReport(FILE* out) {
    std::vector<std::string> lines;
    if (out == nullptr) return lines;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (line.rfind("NPS: ", 0) == 0) continue;
        const size_t time = line.find(" time ");
        if (time != std::string::npos) line.erase(time, line.find(" ms", time) + 3 - time);
        lines.push_back(line);
    }
    EXPECT_EQ(pclose(out), 0);
    return lines;
}

}  // namespace

TEST(SearchSignature, BothBuildsSearchTheRecordedTrees) {
    // The popcount build cannot run on a processor without the instruction.
    const bool popcountRuns = __builtin_cpu_supports("popcnt");
    FILE* portableOut = startBench("vexa-bench-portable");
    FILE* popcountOut = popcountRuns ? startBench("vexa-bench") : nullptr;
    const std::vector<std::string> portable = benchReport(portableOut);
    ASSERT_FALSE(portable.empty());
    EXPECT_EQ(portable.back(), SIGNATURE) << "the search tree changed; if that is meant, record the new total";
    if (!popcountRuns) GTEST_SKIP() << "the processor has no population-count instruction";
    EXPECT_EQ(benchReport(popcountOut), portable);
}
