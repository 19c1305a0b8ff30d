/*
 * Turns the command line into a decision for main and builds the texts that answer help, version
 * and refused requests. Parsing prints and runs nothing: main switches on the action it gets back.
 * One command word is taken, with a depth after bench alone, and a leftover argument turns the
 * whole request into a refusal.
 */
#include "uci/arguments.h"

#include "uci/bench.h"
#include "uci/version.h"

ProgramArguments ParseArguments(int argc, const char* const* argv) {
    ProgramArguments parsed;
    // Covers an argc of 0 too, so argv[1] is read only when it exists; the default action is
    // PlayUci.
    if (argc < 2) return parsed;
    const std::string word = argv[1];
    int understood = 1;  // argv[0] is the program's own name
    if (word == "bench") {
        parsed.action = ProgramAction::Bench;
        parsed.benchDepth = BENCH_DEFAULT_DEPTH;
        // An unreadable depth is left uncounted, so the check below refuses it.
        understood = (argc > 2 && ReadBenchDepth(argv[2], parsed.benchDepth)) ? 3 : 2;
    } else if (word == "--help") {
        parsed.action = ProgramAction::Help;
        understood = 2;
    } else if (word == "--version") {
        parsed.action = ProgramAction::Version;
        understood = 2;
    }
    // "bench 8 x" has argc 4 and 3 understood, so argv[3], "x", is refused; "bench 0" refuses "0".
    if (argc > understood) {
        parsed.action = ProgramAction::Refuse;
        parsed.refused = argv[understood];
    }
    return parsed;
}

std::string VersionText() { return IdentificationName() + "\n"; }

std::string RefusalText(const ProgramArguments& parsed) {
    return std::string(VEXA_PROGRAM_NAME) + ": argument '" + parsed.refused + "' not understood\n" + UsageLine();
}

std::string UsageLine() { return std::string("usage: ") + VEXA_PROGRAM_NAME + " [bench [DEPTH] | --help | --version]\n"; }

std::string HelpText() {
    return IdentificationName() + ", a chess engine for the Universal Chess Interface (UCI).\n"
           "\n"
           "Started without arguments, it reads UCI commands on standard input and answers on\n"
           "standard output: a chess GUI or a match manager starts it that way.\n"
           "\n" +
           UsageLine() +
           "  bench [DEPTH]  search a fixed set of positions to DEPTH (default " + std::to_string(BENCH_DEFAULT_DEPTH) +
           ", 1 to " + std::to_string(BENCH_MAX_DEPTH) +
           ")\n"
           "                 on one thread; the last line gives the node count and the speed\n"
           "  --help         print this help\n"
           "  --version      print the program's name and version\n"
           "\n"
           "The user's guide, guide.md, is beside the program in the archives and in\n"
           "/usr/share/doc/vexa in the Debian package; `man vexa` summarises it there.\n";
}
