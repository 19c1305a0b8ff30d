// The command lines of every program, the engines' and the developer programs'. A program
// describes the forms its command line may take, and one parser reads them all: --help,
// --version and anything not understood are answered alike everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

enum class ArgumentKind {
    Flag,        // --name alone
    Option,      // --name VALUE
    Positional,  // VALUE, in its place among the plain words
    Words,       // every plain word after the positional ones, joined by blanks (a FEN)
};

// What a value may be. A number is plain digits, with a minus sign only where the least value
// allowed is below 0.
enum class ValueKind { Text, Integer, Decimal };

struct Argument {
    ArgumentKind kind = ArgumentKind::Flag;
    std::string name;   // "--out"; for a positional or the words, the placeholder ("DEPTH")
    std::string value;  // an option's placeholder ("FILE")
    std::string help;   // its lines under --help; empty: it is not listed on its own
    bool required = false;
    ValueKind type = ValueKind::Text;  // a text is never empty
    double least = 0, most = 0;
    bool leastExcluded = false;

    Argument mandatory() const;
    Argument integer(long long low, long long high) const;
    Argument decimal(double low, double high, bool lowExcluded = false) const;
};

Argument FlagArgument(std::string name, std::string help);
Argument OptionArgument(std::string name, std::string value, std::string help);
Argument PositionalArgument(std::string name, std::string help);
Argument WordsArgument(std::string name, std::string help);

// One way to call the program: a first word that selects it ("bench", "--suite", or none) and
// the arguments that may follow.
struct CommandForm {
    std::string word;
    std::string help;  // the form's lines under --help, for a form with a word
    std::vector<Argument> arguments;
};

struct ProgramDescription {
    std::string name;     // as the usage shows it: "vexa-perft"
    std::string about;    // what --help prints above the usage
    std::string notes;    // and below the list of arguments
    std::string version;  // the first line of --version; empty: the name and the engine's identification
    std::vector<CommandForm> forms;
};

enum class CommandOutcome { Run, Help, Version, Refuse };

struct CommandLine {
    CommandOutcome outcome = CommandOutcome::Run;
    size_t form = 0;  // the form given, for Run
    std::vector<std::pair<std::string, std::string>> given;  // names and values; "" for a flag
    // For Refuse: the argument not understood (empty when something is missing), and why.
    std::string refused;
    std::string reason;

    bool has(const std::string& name) const;
    std::string text(const std::string& name, const std::string& otherwise = "") const;
    // Values the parser has checked, so they convert.
    long long integer(const std::string& name, long long otherwise) const;
    double decimal(const std::string& name, double otherwise) const;
};

// --help and --version are understood as the only argument; anything else is read against the
// program's forms, and the first argument that fits none is refused.
CommandLine ParseCommandLine(const ProgramDescription& program, int argc, const char* const* argv);

// The synopsis: "usage: vexa-perft [--chess960] DEPTH [FEN] | --suite | --help | --version".
std::string UsageText(const ProgramDescription& program);
// The about text, the usage, a line or two for each argument, then the notes.
std::string HelpText(const ProgramDescription& program);
// The name and version, then the copyright and the licence.
std::string VersionText(const ProgramDescription& program);
// The refusal named, then the usage.
std::string RefusalText(const ProgramDescription& program, const CommandLine& line);

// Answers --help and --version on standard output and a refusal on standard error, and gives
// the exit status (0, or 2 for a refusal); COMMAND_LINE_RUNS when the program is to run.
constexpr int COMMAND_LINE_RUNS = -1;
int AnswerCommandLine(const ProgramDescription& program, const CommandLine& line);

// The engine programs' command line. Started without arguments they speak UCI; a word on the
// command line runs something else and ends.
ProgramDescription EngineProgram();

enum class ProgramAction { PlayUci, Bench, Help, Version, Refuse };

struct ProgramArguments {
    ProgramAction action = ProgramAction::PlayUci;
    int benchDepth = 0;
    // For Refuse: the argument that was not understood.
    std::string refused;
};

ProgramArguments ParseArguments(int argc, const char* const* argv);

// What the engine's --help prints: what the program is, its command-line words, where the
// guide is and the licence.
std::string HelpText();
// The one-line synopsis that a refused argument is answered with.
std::string UsageLine();
// What --version prints: the identification name, the copyright and the licence.
std::string VersionText();
// What a refused argument gets on standard error: the argument named, then the usage line.
std::string RefusalText(const ProgramArguments& parsed);
