// The engine programs' command line: the words they know, and how anything else is refused.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "childprocess.h"
#include "testutil.h"
#include "uci/arguments.h"
#include "uci/bench.h"

namespace {

struct ParseCase {
    std::vector<const char*> args;  // after the program's name
    ProgramAction action;
    int benchDepth;
    const char* refused;
};

TEST(ProgramArgumentsParse, WordsAndTheirRefusals) {
    const ParseCase cases[] = {
        {{}, ProgramAction::PlayUci, 0, ""},
        {{"bench"}, ProgramAction::Bench, BENCH_DEFAULT_DEPTH, ""},
        {{"bench", "7"}, ProgramAction::Bench, 7, ""},
        {{"bench", "1"}, ProgramAction::Bench, 1, ""},
        {{"bench", "127"}, ProgramAction::Bench, 127, ""},
        {{"--help"}, ProgramAction::Help, 0, ""},
        {{"--version"}, ProgramAction::Version, 0, ""},
        // A depth the search cannot reach, or that is no plain number, is no depth.
        {{"bench", "0"}, ProgramAction::Refuse, 0, "0"},
        {{"bench", "128"}, ProgramAction::Refuse, 0, "128"},
        {{"bench", "-3"}, ProgramAction::Refuse, 0, "-3"},
        {{"bench", "12x"}, ProgramAction::Refuse, 0, "12x"},
        {{"bench", "99999999999"}, ProgramAction::Refuse, 0, "99999999999"},
        {{"bench", ""}, ProgramAction::Refuse, 0, ""},
        {{"bench", "7", "8"}, ProgramAction::Refuse, 0, "8"},
        {{"--help", "bench"}, ProgramAction::Refuse, 0, "bench"},
        {{"--version", "--help"}, ProgramAction::Refuse, 0, "--help"},
        // Words are exact: no other spelling, no abbreviation.
        {{"Bench"}, ProgramAction::Refuse, 0, "Bench"},
        {{"-h"}, ProgramAction::Refuse, 0, "-h"},
        {{"--help=1"}, ProgramAction::Refuse, 0, "--help=1"},
        {{"uci"}, ProgramAction::Refuse, 0, "uci"},
    };
    for (const ParseCase& c : cases) {
        std::vector<const char*> argv{"vexa"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const char* a : c.args) shown += std::string(" '") + a + "'";
        const ProgramArguments got = ParseArguments(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(got.action, c.action) << shown;
        if (c.action == ProgramAction::Bench) {
            EXPECT_EQ(got.benchDepth, c.benchDepth) << shown;
        }
        if (c.action == ProgramAction::Refuse) {
            EXPECT_EQ(got.refused, c.refused) << shown;
        }
    }
}

// What a program run with these arguments writes and returns; its input is closed at once, so
// a program that went on to read commands would end at the end of input instead of hanging.
struct ArgumentRun {
    std::string out;
    std::string err;
    int status = -1;
};

ArgumentRun runWith(const std::string& program, const std::vector<std::string>& args) {
    ArgumentRun run;
    const std::filesystem::path dir = makeTempDirectory("vexa-arguments-");
    const std::string errorFile = (dir / "stderr.txt").string();
    {
        ChildProcess child(programPath(program), args, 0, errorFile);
        EXPECT_TRUE(child.started()) << program;
        if (!child.started()) return run;
        child.closeInput();
        run.out = ReadToEnd(child);
        run.status = child.wait(60000);
    }
    std::ifstream in(errorFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    for (char c : text.str())
        if (c != '\r') run.err += c;
    std::filesystem::remove_all(dir);
    return run;
}

struct Program {
    const char* name;
    const char* identification;
};

std::vector<Program> programsThatRun() {
    std::vector<Program> programs{{"vexa", "Vexa 2.0.0 64"}};
    if (__builtin_cpu_supports("popcnt")) programs.push_back({"vexa-popcnt", "Vexa 2.0.0 64 POPCNT"});
    return programs;
}

TEST(ProgramArgumentsEndToEnd, HelpAndVersionAnswerAndEnd) {
    for (const Program& p : programsThatRun()) {
        const ArgumentRun version = runWith(p.name, {"--version"});
        EXPECT_EQ(version.status, 0) << p.name;
        EXPECT_EQ(version.out, std::string(p.identification) + "\n");
        EXPECT_EQ(version.err, "");

        const ArgumentRun help = runWith(p.name, {"--help"});
        EXPECT_EQ(help.status, 0) << p.name;
        EXPECT_EQ(help.err, "");
        // What it is, how a GUI uses it, every word, and where to read on; no banner, since
        // it does not go on to read commands.
        EXPECT_EQ(help.out.rfind(std::string(p.identification) + ", a chess engine", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("standard input"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find(std::string("usage: ") + p.name + " [bench [DEPTH] | --help | --version]\n"), std::string::npos) << help.out;
        for (const char* word : {"\n  bench [DEPTH]", "\n  --help", "\n  --version", "guide.md"})
            EXPECT_NE(help.out.find(word), std::string::npos) << word << " missing from\n" << help.out;
        EXPECT_EQ(help.out.find("by Tarnwick"), std::string::npos) << help.out;
    }
}

TEST(ProgramArgumentsEndToEnd, AnythingElseIsRefusedOnStandardError) {
    const std::vector<std::vector<std::string>> refused = {{"--helpme"}, {"bench", "0"}, {"bench", "4", "x"}, {"position"}};
    for (const Program& p : programsThatRun()) {
        for (const auto& args : refused) {
            const ArgumentRun run = runWith(p.name, args);
            EXPECT_EQ(run.status, 2) << p.name << " " << args.back();
            EXPECT_EQ(run.out, "") << p.name << " " << args.back();
            EXPECT_EQ(run.err, std::string(p.name) + ": argument '" + args.back() + "' not understood\n" + "usage: " + p.name +
                                   " [bench [DEPTH] | --help | --version]\n");
        }
    }
}

// No argument leaves the program as it always was: the banner, then commands.
TEST(ProgramArgumentsEndToEnd, NoArgumentPlaysUci) {
    const ArgumentRun run = runWith("vexa", {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Vexa 2.0.0 by Tarnwick\n");
    EXPECT_EQ(run.err, "");
}

}  // namespace
