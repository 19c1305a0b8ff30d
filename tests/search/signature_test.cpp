// The bench programs' node counts are the search's signature. Both builds must search the
// same trees, and the total must stay the recorded one: a change to any pruning, reduction
// or extension rule, to the ordering or to the evaluation shows in it.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "childprocess.h"
#include "testutil.h"

namespace {

constexpr int SIGNATURE_DEPTH = 10;
constexpr const char* SIGNATURE = "Nodes: 3238074";

std::unique_ptr<ChildProcess> startBench(const std::string& program) {
    auto bench = std::make_unique<ChildProcess>(programPath(program), std::vector<std::string>{std::to_string(SIGNATURE_DEPTH)});
    bench->closeInput();
    EXPECT_TRUE(bench->started()) << program;
    return bench;
}

// The program's report without its timing: the position lines lose their " time N ms".
// The report is a few kilobytes, so a program can finish while the other one is read.
std::vector<std::string> benchReport(std::unique_ptr<ChildProcess> bench) {
    std::vector<std::string> lines;
    if (!bench || !bench->started()) return lines;
    std::istringstream out(ReadToEnd(*bench));
    std::string line;
    while (std::getline(out, line)) {
        if (line.rfind("NPS: ", 0) == 0) continue;
        const size_t time = line.find(" time ");
        if (time != std::string::npos) line.erase(time, line.find(" ms", time) + 3 - time);
        lines.push_back(line);
    }
    EXPECT_EQ(bench->wait(60000), 0);
    return lines;
}

}  // namespace

TEST(SearchSignature, BothBuildsSearchTheRecordedTrees) {
    // The popcount build cannot run on a processor without the instruction.
    const bool popcountRuns = __builtin_cpu_supports("popcnt");
    auto portableRun = startBench("vexa-bench-portable");
    auto popcountRun = popcountRuns ? startBench("vexa-bench") : nullptr;
    const std::vector<std::string> portable = benchReport(std::move(portableRun));
    ASSERT_FALSE(portable.empty());
    EXPECT_EQ(portable.back(), SIGNATURE) << "the search tree changed; if that is meant, record the new total";
    if (!popcountRuns) GTEST_SKIP() << "the processor has no population-count instruction";
    EXPECT_EQ(benchReport(std::move(popcountRun)), portable);
}
