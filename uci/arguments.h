// The engine programs' command line. Started without arguments they speak UCI; a word on the
// command line runs something else and ends.
#pragma once

#include <string>

enum class ProgramAction { PlayUci, Bench, Help, Version, Refuse };

struct ProgramArguments {
    ProgramAction action = ProgramAction::PlayUci;
    int benchDepth = 0;
    // For Refuse: the argument that was not understood.
    std::string refused;
};

ProgramArguments ParseArguments(int argc, const char* const* argv);

// What --help prints: what the program is, its command-line words and where the guide is.
std::string HelpText();
// The one-line synopsis that a refused argument is answered with.
std::string UsageLine();
// What --version prints: the identification name.
std::string VersionText();
// What a refused argument gets on standard error: the argument named, then the usage line.
std::string RefusalText(const ProgramArguments& parsed);
