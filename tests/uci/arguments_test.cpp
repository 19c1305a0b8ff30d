// The programs' command lines: the words the engine programs and the developer programs know,
// and how anything else is refused.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "childprocess.h"
#include "testutil.h"
#include "uci/arguments.h"
#include "uci/bench.h"

namespace {

// One command line and the result ParseArguments must give for it. The test compares benchDepth
// just for Bench and refused just for Refuse, so the 0 and "" in the other rows are fillers and
// promise nothing about those fields.
struct ParseCase {
    std::vector<const char*> args;  // after the program's name
    ProgramAction action;
    int benchDepth;
    const char* refused;
};

// The refused text is the word that does not fit, not the first word of the line. In bench 7 8 the
// 7 is a good depth, so the surplus 8 is named; in --help bench the known word bench is refused
// because nothing may follow --help.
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
        // The program's name goes in front, as main receives it. Unlike main's array this one has
        // no null pointer after its last entry, so the parser must rely on the count and not look
        // for an end mark.
        std::vector<const char*> argv{"vexa"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown;
        // The quotes keep an empty argument visible in a failure message: the row of bench with an
        // empty depth shows as 'bench' ''.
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

// Standard error goes to a file in a fresh temporary directory while standard output is read
// through the child object, so the two texts can be checked separately. If the program does not
// start, both stay empty and the status stays -1.
ArgumentRun runWith(const std::string& program, const std::vector<std::string>& args) {
    ArgumentRun run;
    const std::filesystem::path dir = makeTempDirectory("vexa-arguments-");
    const std::string errorFile = (dir / "stderr.txt").string();
    {
        ChildProcess child(programPath(program), args, 0, errorFile);
        EXPECT_TRUE(child.started()) << program;
        if (!child.started()) return run;
        child.closeInput();
        // The output is read to its end before the wait. In the other order a program with more
        // output than the channel holds could block on writing and never exit.
        run.out = ReadToEnd(child);
        run.status = child.wait(60000);
    }
    std::ifstream in(errorFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Closed before the directory goes, since Windows does not normally delete a file that is
    // still open.
    in.close();
    // Carriage returns are dropped so that the expected texts can be written with plain newlines
    // on platforms whose text output ends lines with both characters. This loop treats the error
    // text alone; out is kept as ReadToEnd returned it.
    for (char c : text.str())
        if (c != '\r') run.err += c;
    std::filesystem::remove_all(dir);
    return run;
}

struct Program {
    const char* name;
    const char* identification;
};

// The licence in GNU's words: under the name and version of every program's --version, and
// at the end of the engines' --help.
const std::string LICENCE =
    "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";
// Built from LICENCE during start-up, so it must stay below it: such constants of one source file
// are initialised in the order they are written, and above it this would join an unconstructed
// string.
const std::string COPYRIGHT_AND_LICENCE = "Copyright (C) 2026 Tarnwick\n" + LICENCE;

// The engine programs this machine can execute. The second is added only if the running processor
// has the popcnt instruction, since a build that uses it could otherwise die on an illegal
// instruction. The version macro is pasted between string literals and so must be a literal
// itself.
std::vector<Program> programsThatRun() {
    std::vector<Program> programs{{"vexa", "Vexa " VEXA_PROJECT_VERSION " 64"}};
    if (__builtin_cpu_supports("popcnt")) programs.push_back({"vexa-popcnt", "Vexa " VEXA_PROJECT_VERSION " 64 POPCNT"});
    return programs;
}

TEST(ProgramArgumentsEndToEnd, HelpAndVersionAnswerAndEnd) {
    for (const Program& p : programsThatRun()) {
        const ArgumentRun version = runWith(p.name, {"--version"});
        EXPECT_EQ(version.status, 0) << p.name;
        EXPECT_EQ(version.out, std::string(p.identification) + "\n" + COPYRIGHT_AND_LICENCE);
        EXPECT_EQ(version.err, "");

        const ArgumentRun help = runWith(p.name, {"--help"});
        EXPECT_EQ(help.status, 0) << p.name;
        EXPECT_EQ(help.err, "");
        // What it is, how a GUI uses it, every word, and where to read on; no banner, since
        // it does not go on to read commands.
        EXPECT_EQ(help.out.rfind(std::string(p.identification) + ", a chess engine", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("standard input"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find(std::string("usage: ") + p.name + " [bench [DEPTH] | --help | --version]\n"), std::string::npos) << help.out;
        // The newline and two blanks in front tie each option to the start of an indented line, so
        // a mention in the usage line does not count. guide.md may stand anywhere.
        for (const char* word : {"\n  bench [DEPTH]", "\n  --help", "\n  --version", "guide.md"})
            EXPECT_NE(help.out.find(word), std::string::npos) << word << " missing from\n" << help.out;
        EXPECT_TRUE(help.out.ends_with("\n\n" + LICENCE)) << help.out;
        // The words by Tarnwick belong to the banner that NoArgumentPlaysUci expects; finding them
        // here would mean the program had begun its normal start.
        EXPECT_EQ(help.out.find("by Tarnwick"), std::string::npos) << help.out;
    }
}

TEST(ProgramArgumentsEndToEnd, AnythingElseIsRefusedOnStandardError) {
    // In each row the word at fault is the last one, which lets the checks use args.back() as the
    // word to be named. In bench 4 x the depth is good and x is surplus; position is a UCI
    // command, but not a command-line word.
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
    EXPECT_EQ(run.out, "Vexa " VEXA_PROJECT_VERSION " by Tarnwick\n");
    EXPECT_EQ(run.err, "");
}

// The developer programs read their command line with the engine's parser: --help and
// --version answer on standard output with status 0, and an argument not understood gets its
// refusal and the usage on standard error with status 2.
struct Tool {
    const char* name;
    const char* build;  // the identification's build suffix
};

const Tool Tools[] = {
    {"vexa-perft", " 64 POPCNT"},          {"vexa-eval", " 64 POPCNT"},
    {"vexa-bench", " 64 POPCNT"},          {"vexa-bench-portable", " 64"},
    {"vexa-evalbench", " 64 POPCNT"},      {"vexa-tunebench", " 64 POPCNT"},
    {"vexa-overrunbench", " 64 POPCNT"},   {"vexa-tune-defaults", " 64 POPCNT"},
    {"vexa-write-defaults", " 64 POPCNT"}, {"vexa-selfplay-data", " 64 POPCNT"},
};

// One answer for the whole list: tests that walk through Tools are skipped entirely on a processor
// without popcnt, the portable bench included. BenchEndsWithItsNodeTotalAndSpeed decides for each
// program instead.
bool toolsRun() { return __builtin_cpu_supports("popcnt"); }

TEST(ToolArguments, HelpAndVersionAnswerWithStatusZero) {
    if (!toolsRun()) GTEST_SKIP() << "the developer programs need the population-count instruction";
    for (const Tool& tool : Tools) {
        const ArgumentRun version = runWith(tool.name, {"--version"});
        EXPECT_EQ(version.status, 0) << tool.name;
        EXPECT_EQ(version.out, std::string(tool.name) + " (Vexa " VEXA_PROJECT_VERSION + tool.build + ")\n" + COPYRIGHT_AND_LICENCE);
        EXPECT_EQ(version.err, "") << tool.name;

        const ArgumentRun help = runWith(tool.name, {"--help"});
        EXPECT_EQ(help.status, 0) << tool.name;
        EXPECT_EQ(help.err, "") << tool.name;
        // A reverse search that starts at position 0 can match only there, so a result of 0 means
        // the text begins with the name, and anything else gives npos.
        EXPECT_EQ(help.out.rfind(std::string(tool.name) + ": ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("\nusage: " + std::string(tool.name) + " "), std::string::npos) << help.out;
        for (const char* word : {"\n  --help ", "\n  --version "})
            EXPECT_NE(help.out.find(word), std::string::npos) << word << " missing from\n" << help.out;
    }
}

TEST(ToolArguments, AnUnknownWordIsRefusedWithTheUsage) {
    if (!toolsRun()) GTEST_SKIP() << "the developer programs need the population-count instruction";
    for (const Tool& tool : Tools) {
        // The second row holds two known words. --help must not be answered as soon as it is seen:
        // the word after it makes the whole line refused, with nothing on standard output.
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--no-such-word"},
                                                     std::vector<std::string>{"--help", "--version"}}) {
            const ArgumentRun run = runWith(tool.name, args);
            EXPECT_EQ(run.status, 2) << tool.name << " " << args.back();
            EXPECT_EQ(run.out, "") << tool.name << " " << args.back();
            EXPECT_EQ(run.err.rfind(std::string(tool.name) + ": argument '" + args.back() + "' not understood\nusage: " +
                                        tool.name + " ",
                                    0),
                      0u)
                << run.err;
        }
    }
}

// {FENS} stands for a small file of "result FEN" lines.
struct ToolCase {
    const char* program;
    std::vector<std::string> args;
    // In the rows below 0 is success, 1 means that the command line was understood but the work
    // failed, such as on an invalid FEN, and 2 means that the command line itself was refused.
    int status;
    bool onError;  // where the fragment is: standard error, else standard output
    const char* fragment;
};

// The six fields of a FEN as separate arguments, the way a shell passes an unquoted FEN, so the
// rows using it also check that the programs accept the fields one by one.
const char* const ENDGAME[] = {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8", "w", "-", "-", "0", "1"};

// The FEN goes after the given words. withEndgame({"2", "--chess"}) thus places the unknown option
// between depth and FEN, where it must be refused rather than taken as the FEN's first field.
std::vector<std::string> withEndgame(std::vector<std::string> args) {
    args.insert(args.end(), std::begin(ENDGAME), std::end(ENDGAME));
    return args;
}

TEST(ToolArguments, EachProgramsWordsAndTheirRefusals) {
    if (!toolsRun()) GTEST_SKIP() << "the developer programs need the population-count instruction";
    // Rows with status 1 expect their message on standard output, rows with status 2 on standard
    // error. A depth of 0 is good for perft, where it counts the position itself as 1 node, but is
    // refused by the bench. --chess960 may stand before or after the depth, but just once.
    const ToolCase cases[] = {
        // perft: [--chess960] DEPTH [FEN] | --suite
        {"vexa-perft", {"3"}, 0, false, "\nNodes searched: 8902\n"},
        {"vexa-perft", withEndgame({"3"}), 0, false, "\nNodes searched: 2812\n"},
        {"vexa-perft", withEndgame({"0"}), 0, false, "\nNodes searched: 1\n"},
        {"vexa-perft",
         {"--chess960", "2", "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR", "w", "HFhf", "-", "2", "9"},
         0,
         false,
         "\nNodes searched: 528\n"},
        {"vexa-perft", {"3", "--chess960"}, 0, false, "Position: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1\n"},
        {"vexa-perft", {"3", "8/8/8/8"}, 1, false, "Invalid fen 8/8/8/8"},
        {"vexa-perft", {}, 2, true, "vexa-perft: DEPTH missing\n"},
        {"vexa-perft", {"--chess960"}, 2, true, "vexa-perft: DEPTH missing\n"},
        {"vexa-perft", {"three"}, 2, true, "argument 'three' not understood"},
        {"vexa-perft", {"-1"}, 2, true, "argument '-1' not understood"},
        {"vexa-perft", {"128"}, 2, true, "argument '128' not understood"},
        {"vexa-perft", withEndgame({"2", "--chess"}), 2, true, "argument '--chess' not understood"},
        {"vexa-perft", {"--chess960", "--chess960", "2"}, 2, true, "argument '--chess960' given twice"},
        {"vexa-perft", {"--suite", "3"}, 2, true, "argument '3' not understood"},
        {"vexa-perft", {"--help"}, 0, false, "usage: vexa-perft [--chess960] DEPTH [FEN] | --suite | --help | --version\n"},
        // eval: [FEN]
        {"vexa-eval", {}, 0, false, "\nEvaluation: 37\n"},
        {"vexa-eval", withEndgame({}), 0, false, "\nWhite's view: "},
        {"vexa-eval", {"8/8/8/8"}, 1, false, "Invalid fen 8/8/8/8"},
        {"vexa-eval", {"-x"}, 2, true, "argument '-x' not understood"},
        {"vexa-eval", {"--help", "x"}, 2, true, "argument 'x' not understood"},
        // bench: [DEPTH]
        {"vexa-bench", {"2"}, 0, false, "\nPosition 42/42: depth 2 nodes "},
        {"vexa-bench-portable", {"2"}, 0, false, "\nPosition 42/42: depth 2 nodes "},
        {"vexa-bench", {"0"}, 2, true, "vexa-bench: argument '0' not understood\nusage: vexa-bench [DEPTH] | --help | --version\n"},
        {"vexa-bench", {"128"}, 2, true, "argument '128' not understood"},
        {"vexa-bench", {"2", "3"}, 2, true, "argument '3' not understood"},
        {"vexa-bench", {"x2"}, 2, true, "argument 'x2' not understood"},
        // evalbench: [FILE] [TRIALS]
        {"vexa-evalbench", {"{FENS}", "1"}, 0, false, "2 positions from "},
        {"vexa-evalbench", {"{FENS}", "0"}, 2, true, "argument '0' not understood"},
        {"vexa-evalbench", {"{FENS}", "1", "2"}, 2, true, "argument '2' not understood"},
        // tunebench: [FILE]; overrunbench: [RUNS]
        {"vexa-tunebench", {"{FENS}", "x"}, 2, true, "argument 'x' not understood"},
        {"vexa-overrunbench", {"many"}, 2, true, "argument 'many' not understood"},
        {"vexa-overrunbench", {"0"}, 2, true, "argument '0' not understood"},
        // tune-defaults: options with values
        {"vexa-tune-defaults", {"--rate", "0"}, 2, true, "argument '0' not understood"},
        {"vexa-tune-defaults", {"--iterations", "-1"}, 2, true, "argument '-1' not understood"},
        {"vexa-tune-defaults", {"--scale", "nan"}, 2, true, "argument 'nan' not understood"},
        {"vexa-tune-defaults", {"--data"}, 2, true, "vexa-tune-defaults: FILE missing after --data\n"},
        {"vexa-tune-defaults", {"games.fen"}, 2, true, "argument 'games.fen' not understood"},
        // write-defaults: PARAMFILE [--defaults FILE] [--out FILE]
        {"vexa-write-defaults", {}, 2, true, "vexa-write-defaults: PARAMFILE missing\n"},
        {"vexa-write-defaults", {"a.txt", "b.txt"}, 2, true, "argument 'b.txt' not understood"},
        {"vexa-write-defaults", {"a.txt", "--out", "x", "--out", "y"}, 2, true, "argument '--out' given twice"},
        {"vexa-write-defaults", {"{FENS}", "--out", "{FENS}.cpp"}, 1, false, "; nothing written\n"},
        // selfplay-data: openings ... | extract ...
        {"vexa-selfplay-data", {}, 2, true, "vexa-selfplay-data: openings or extract missing\n"},
        {"vexa-selfplay-data", {"replay", "--out", "o"}, 2, true, "argument 'replay' not understood"},
        {"vexa-selfplay-data", {"openings", "--book", "b", "--seed", "1", "--out", "o"}, 2, true, "--count N missing\n"},
        {"vexa-selfplay-data", {"extract", "--pgn", "p", "--seed", "1", "--out", "o", "--book", "b"}, 2, true,
         "argument '--book' not understood"},
        {"vexa-selfplay-data", {"extract", "--pgn", "p", "--seed", "1", "--out", "o", "--per-game", "0"}, 2, true,
         "argument '0' not understood"},
    };
    const std::filesystem::path dir = makeTempDirectory("vexa-tool-arguments-");
    // With an empty path the file name below would be relative and two.fen would land in the
    // current directory, so the test stops here.
    ASSERT_FALSE(dir.empty());
    const std::string fens = (dir / "two.fen").string();
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // written out and closed before a tool opens it. Its two lines are the 2 positions the
    // evalbench row expects.
    std::ofstream(fens) << "1 rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n"
                           "0 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1\n";
    for (const ToolCase& c : cases) {
        std::vector<std::string> args;
        std::string shown = c.program;
        for (std::string a : c.args) {
            // Only the six characters of the mark are replaced and the rest of the word is kept,
            // so {FENS}.cpp becomes a path ending in two.fen.cpp in the same directory.
            if (a.rfind("{FENS}", 0) == 0) a.replace(0, 6, fens);
            args.push_back(a);
            shown += " '" + a + "'";
        }
        const ArgumentRun run = runWith(c.program, args);
        EXPECT_EQ(run.status, c.status) << shown << "\n" << run.out << run.err;
        const std::string& text = c.onError ? run.err : run.out;
        EXPECT_NE(text.find(c.fragment), std::string::npos) << shown << ": " << c.fragment << " missing from\n" << text;
        if (c.status == 2) {
            EXPECT_EQ(run.out, "") << shown;
            EXPECT_NE(run.err.find("\nusage: " + std::string(c.program) + " "), std::string::npos) << shown << "\n" << run.err;
        }
    }
    std::filesystem::remove_all(dir);
}

// The bench's last line is its node total, the sum of the position lines, with the speed.
TEST(ToolArguments, BenchEndsWithItsNodeTotalAndSpeed) {
    for (const char* program : {"vexa-bench-portable", "vexa-bench"}) {
        if (std::string(program) == "vexa-bench" && !toolsRun()) continue;
        const ArgumentRun run = runWith(program, {"3"});
        ASSERT_EQ(run.status, 0) << program;
        EXPECT_EQ(run.err, "") << program;
        std::istringstream lines(run.out);
        unsigned long long sum = 0;
        int positions = 0;
        std::string line, last;
        // A line must match from end to end to be counted. The position number may be padded with
        // blanks, and the best move is two squares with an optional promotion letter, so a line
        // without a move is missing from the count below.
        const std::regex position(R"(Position +\d+/42: depth 3 nodes (\d+) time \d+ ms bestmove [a-h][1-8][a-h][1-8][qrbn]?)");
        while (std::getline(lines, line)) {
            std::smatch m;
            if (std::regex_match(line, m, position)) {
                sum += std::stoull(m[1]);
                positions++;
            }
            last = line;
        }
        EXPECT_EQ(positions, 42) << run.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(last, m, std::regex(R"((\d+) nodes \d+ nps)"))) << last;
        EXPECT_EQ(std::stoull(m[1]), sum) << run.out;
    }
}

}  // namespace
