// The bench programs' node counts are the search's signature. Both builds must search the
// same trees, and the total must stay the recorded one: a change to any pruning, reduction
// or extension rule, to the ordering or to the evaluation shows in it. The engine programs'
// own `bench` word runs the same bench, and distributed test frameworks read its result.
#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "childprocess.h"
#include "testutil.h"

namespace {

constexpr int SIGNATURE_DEPTH = 10;
constexpr const char* SIGNATURE = "3232153 nodes";

// vexa-bench DEPTH, or with a first word: vexa bench DEPTH.
std::unique_ptr<ChildProcess> startBench(const std::string& program, const std::string& word = "") {
    std::vector<std::string> args{std::to_string(SIGNATURE_DEPTH)};
    if (!word.empty()) args.insert(args.begin(), word);
    auto bench = std::make_unique<ChildProcess>(programPath(program), args);
    bench->closeInput();
    EXPECT_TRUE(bench->started()) << program;
    return bench;
}

struct BenchRun {
    std::string output;
    // The report without its timing: the position lines lose their " time N ms", the last
    // line its " M nps".
    std::vector<std::string> report;
};

// The report is a few kilobytes, so a program can finish while another one is read.
BenchRun benchReport(std::unique_ptr<ChildProcess> bench) {
    BenchRun run;
    if (!bench || !bench->started()) return run;
    run.output = ReadToEnd(*bench);
    std::istringstream out(run.output);
    std::string line;
    while (std::getline(out, line)) {
        const size_t time = line.find(" time ");
        if (time != std::string::npos) line.erase(time, line.find(" ms", time) + 3 - time);
        run.report.push_back(std::regex_replace(line, std::regex(" [0-9]+ nps$"), ""));
    }
    EXPECT_EQ(bench->wait(60000), 0);
    return run;
}

// How an OpenBench worker reads a bench: line by line from the end, every character but a
// letter, a digit or a blank read as a blank, case ignored; the first line that matches a
// pattern gives its figure.
struct FrameworkReading {
    std::optional<uint64_t> nodes;
    std::optional<uint64_t> nps;
};

FrameworkReading readLikeOpenBench(const std::string& output) {
    const std::regex nodesPattern(R"((\d+\s+nodes)|(nodes\s+\d+)|(nodes searched\s+\d+))");
    const std::regex npsPattern(R"((\d+\s+nps)|(nps\s+\d+)|(nodes second\s+\d+))");
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    FrameworkReading reading;
    auto figure = [](const std::string& match) { return std::stoull(std::regex_replace(match, std::regex("[^0-9]"), "")); };
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        std::string text = *line;
        for (char& c : text) c = std::isalnum(static_cast<unsigned char>(c)) || c == ' ' ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : ' ';
        std::smatch m;
        if (!reading.nodes && std::regex_search(text, m, nodesPattern)) reading.nodes = figure(m.str());
        if (!reading.nps && std::regex_search(text, m, npsPattern)) reading.nps = figure(m.str());
    }
    return reading;
}

}  // namespace

TEST(SearchSignature, BothBuildsSearchTheRecordedTrees) {
    // The popcount build cannot run on a processor without the instruction.
    const bool popcountRuns = __builtin_cpu_supports("popcnt");
    auto portableRun = startBench("vexa-bench-portable");
    auto popcountRun = popcountRuns ? startBench("vexa-bench") : nullptr;
    const std::vector<std::string> portable = benchReport(std::move(portableRun)).report;
    ASSERT_FALSE(portable.empty());
    EXPECT_EQ(portable.back(), SIGNATURE) << "the search tree changed; if that is meant, record the new total";
    if (!popcountRuns) GTEST_SKIP() << "the processor has no population-count instruction";
    EXPECT_EQ(benchReport(std::move(popcountRun)).report, portable);
}

// `vexa bench DEPTH` is vexa-bench DEPTH, in both engine programs, and its last line gives a
// framework both figures: the node total and a speed.
TEST(SearchSignature, EngineProgramsBenchTheSameAndFrameworksReadIt) {
    const bool popcountRuns = __builtin_cpu_supports("popcnt");
    auto toolRun = startBench("vexa-bench-portable");
    auto portableRun = startBench("vexa", "bench");
    auto popcountRun = popcountRuns ? startBench("vexa-popcnt", "bench") : nullptr;
    const std::vector<std::string> tool = benchReport(std::move(toolRun)).report;
    ASSERT_FALSE(tool.empty());
    std::vector<BenchRun> engines{benchReport(std::move(portableRun))};
    if (popcountRuns) engines.push_back(benchReport(std::move(popcountRun)));
    const uint64_t total = std::stoull(tool.back());
    for (const BenchRun& run : engines) {
        EXPECT_EQ(run.report, tool);
        const FrameworkReading reading = readLikeOpenBench(run.output);
        EXPECT_EQ(reading.nodes, std::optional<uint64_t>(total)) << run.output;
        ASSERT_TRUE(reading.nps.has_value()) << run.output;
        EXPECT_GT(*reading.nps, 0u);
        // Both figures come from the last line: a position line names nodes of its own.
        EXPECT_EQ(readLikeOpenBench(run.output.substr(run.output.rfind('\n', run.output.size() - 2) + 1)).nodes, reading.nodes);
    }
    if (!popcountRuns) GTEST_SKIP() << "the processor has no population-count instruction";
}
