// The bench programs' node counts are the search's signature. Both builds must search the
// same trees, and the total must stay the recorded one: every pruning, reduction and
// extension rule changes it.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int SIGNATURE_DEPTH = 10;
constexpr const char* SIGNATURE = "Nodes: 3587031";

// The program's report without its timing: the position lines lose their " time N ms".
std::vector<std::string> benchReport(const std::string& program) {
    std::vector<std::string> lines;
    const std::string command = std::string(VEXA_BINARY_DIR) + "/" + program + " " + std::to_string(SIGNATURE_DEPTH);
    FILE* out = popen(command.c_str(), "r");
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
    EXPECT_EQ(pclose(out), 0) << command;
    return lines;
}

}  // namespace

TEST(SearchSignature, BothBuildsSearchTheRecordedTrees) {
    const std::vector<std::string> portable = benchReport("vexa-bench-portable");
    const std::vector<std::string> popcount = benchReport("vexa-bench");
    ASSERT_FALSE(portable.empty());
    EXPECT_EQ(portable, popcount);
    EXPECT_EQ(portable.back(), SIGNATURE) << "the search tree changed; if that is meant, record the new total";
}
