/*
 * Turns the words of a command line into a CommandLine, guided by a ProgramDescription, and
 * produces the usage, help, version and refusal texts from that same description. ParseCommandLine
 * picks a form and readForm checks the words against its arguments, so whatever ends up in `given`
 * has passed `accepts` and the typed getters can convert it without checking again.
 * AnswerCommandLine then prints what the outcome calls for or tells the caller to run. The engine
 * wrappers at the end feed EngineProgram through the same functions and reduce the result to a
 * ProgramArguments.
 */
#include "uci/arguments.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "uci/bench.h"
#include "uci/version.h"

namespace {

// Past this a usage shows one form a line.
constexpr size_t USAGE_WIDTH = 100;

// Under the name and version, as GNU's programs say it.
constexpr const char* COPYRIGHT_LINE = "Copyright (C) 2026 Tarnwick\n";
// Shared by VersionText and the engine's help notes, so both state the same terms.
constexpr const char* LICENCE_NOTICE =
    "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

Argument makeArgument(ArgumentKind kind, std::string name, std::string value, std::string help) {
    Argument a;
    a.kind = kind;
    a.name = std::move(name);
    a.value = std::move(value);
    a.help = std::move(help);
    return a;
}

// A lone "-" counts as a plain word, which lets a FEN's empty castling or en passant field
// through. "-5" counts as an option, so a negative number can only be given as an option's value,
// never as a positional.
bool isOptionWord(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// Takes an optional minus and then digits only, so "+5", " 5" and a bare "-" fail. For "-12" the
// size is 3 and `digits` is 2, so the character search starts at index 1, past the sign.
bool readInteger(const std::string& text, long long& value) {
    const size_t digits = text.size() - (!text.empty() && text[0] == '-');
    if (digits == 0 || text.find_first_not_of("0123456789", text.size() - digits) != std::string::npos) return false;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would otherwise reject
    // a good number.
    errno = 0;
    value = std::strtoll(text.c_str(), nullptr, 10);
    return errno != ERANGE;
}

bool readDecimal(const std::string& text, double& value) {
    // strtod would also take leading blanks, hexadecimal, "inf" and "nan".
    if (text.empty() || text.find_first_not_of("0123456789.-+eE") != std::string::npos) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The character test alone lets malformed text by: "1-2" stops the conversion at the second
    // sign and leaves `end` short of the terminator, and "1e999" overflows to infinity.
    return *end == '\0' && std::isfinite(value);
}

// Decides whether a typed value suits the argument's type and range; readForm stores no option
// value or positional that fails here.
bool accepts(const Argument& a, const std::string& text) {
    switch (a.type) {
    case ValueKind::Text:
        return !text.empty();
    case ValueKind::Integer: {
        long long value = 0;
        // Refuses "-0", which would pass the range test below as a plain 0. An empty text is
        // harmless here, since index 0 of an empty string reads as the terminator, and readInteger
        // then rejects it.
        if (text[0] == '-' && a.least >= 0) return false;
        return readInteger(text, value) && value >= a.least && value <= a.most;
    }
    case ValueKind::Decimal: {
        double value = 0;
        if (!readDecimal(text, value) || value > a.most) return false;
        return a.leastExcluded ? value > a.least : value >= a.least;
    }
    }
    return false;
}

// "--out FILE", "DEPTH": the argument as it is typed.
std::string typed(const Argument& a) { return a.kind == ArgumentKind::Option ? a.name + " " + a.value : a.name; }

// Brackets mark what may be left out, so the usage follows `required` without being written by
// hand.
std::string synopsis(const Argument& a) { return a.required ? typed(a) : "[" + typed(a) + "]"; }

// The form's words as the usage shows them; with `unlisted`, only the arguments that have no
// lines of their own under --help.
std::string formSynopsis(const CommandForm& form, bool unlisted) {
    std::string text = form.word;
    for (const Argument& a : form.arguments) {
        if (unlisted && !a.help.empty()) continue;
        if (!text.empty()) text += ' ';
        text += synopsis(a);
    }
    return text;
}

CommandLine refuse(const std::string& argument, const std::string& reason) {
    CommandLine line;
    line.outcome = CommandOutcome::Refuse;
    line.refused = argument;
    line.reason = reason;
    return line;
}

// For a word that fits nowhere or a value that fails its check; the word is kept in `refused` as
// well as quoted in the reason.
CommandLine notUnderstood(const std::string& argument) {
    return refuse(argument, "argument '" + argument + "' not understood");
}

// Reads words[first..] against one form and stops at the first refusal. Options may stand
// anywhere, even between the words of a FEN. Plain words fill the positionals in declared order,
// and what is left goes to the Words argument if the form has one. The pointers collected here
// refer into `form`, which must outlive the call.
CommandLine readForm(const CommandForm& form, size_t index, const std::vector<std::string>& words,
                     size_t first) {
    CommandLine line;
    line.form = index;
    std::vector<const Argument*> positionals;
    const Argument* rest = nullptr;
    for (const Argument& a : form.arguments) {
        if (a.kind == ArgumentKind::Positional) positionals.push_back(&a);
        if (a.kind == ArgumentKind::Words) rest = &a;
    }
    size_t nextPositional = 0;
    std::string restWords;
    for (size_t i = first; i < words.size(); i++) {
        const std::string& word = words[i];
        if (isOptionWord(word)) {
            auto named = std::find_if(form.arguments.begin(), form.arguments.end(), [&](const Argument& a) {
                return (a.kind == ArgumentKind::Flag || a.kind == ArgumentKind::Option) && a.name == word;
            });
            if (named == form.arguments.end()) return notUnderstood(word);
            // Entries are found by name and the getters return the first match, so a second value
            // would be silently ignored if it were let in.
            if (line.has(word)) return refuse(word, "argument '" + word + "' given twice");
            if (named->kind == ArgumentKind::Flag) {
                line.given.emplace_back(word, "");
                continue;
            }
            if (i + 1 == words.size()) return refuse(word, named->value + " missing after " + word);
            // The next word is taken as the value whatever it looks like, which is what allows a
            // negative number after an option.
            const std::string& value = words[++i];
            if (!accepts(*named, value)) return notUnderstood(value);
            line.given.emplace_back(word, value);
        } else if (nextPositional < positionals.size()) {
            const Argument& a = *positionals[nextPositional++];
            if (!accepts(a, word)) return notUnderstood(word);
            line.given.emplace_back(a.name, word);
        } else if (rest) {
            restWords += (restWords.empty() ? "" : " ") + word;
            // Enters the name once, with an empty value, so that `has` finds it; the joined text
            // is known only after the loop.
            if (!line.has(rest->name)) line.given.emplace_back(rest->name, "");
        } else {
            return notUnderstood(word);
        }
    }
    if (rest && line.has(rest->name))
        for (auto& [name, value] : line.given)
            if (name == rest->name) value = restWords;
    // Checked last, since a required argument may come anywhere in the line. The first one missing
    // in declared order is reported, with no word to name as refused.
    for (const Argument& a : form.arguments)
        if (a.required && !line.has(a.name)) return refuse("", typed(a) + " missing");
    return line;
}

// The lines under --help: each label, then its help in a column of its own.
std::string listing(const std::vector<std::pair<std::string, std::string>>& entries) {
    // The help column starts two blanks after the longest label. With "--help" and "--version" the
    // width is 9 + 2 = 11, so help text begins after 13 characters, counting the two leading
    // blanks, and a line break inside a help text is followed by 13 blanks to line up.
    size_t width = 0;
    for (const auto& [label, help] : entries) width = std::max(width, label.size());
    width += 2;
    std::string text;
    for (const auto& [label, help] : entries) {
        text += "  " + label + std::string(width - label.size(), ' ');
        for (char c : help) text += c == '\n' ? "\n" + std::string(width + 2, ' ') : std::string(1, c);
        text += '\n';
    }
    return text;
}

}  // namespace

// Like `integer` and `decimal`, returns a changed copy, so the calls can be chained onto the
// factory functions inside a form's initialiser.
Argument Argument::mandatory() const {
    Argument a = *this;
    a.required = true;
    return a;
}

Argument Argument::integer(long long low, long long high) const {
    Argument a = *this;
    a.type = ValueKind::Integer;
    a.least = static_cast<double>(low);
    a.most = static_cast<double>(high);
    return a;
}

// With `lowExcluded` the lower bound itself is refused, as for a value that must be greater than
// 0.
Argument Argument::decimal(double low, double high, bool lowExcluded) const {
    Argument a = *this;
    a.type = ValueKind::Decimal;
    a.least = low;
    a.most = high;
    a.leastExcluded = lowExcluded;
    return a;
}

Argument FlagArgument(std::string name, std::string help) {
    return makeArgument(ArgumentKind::Flag, std::move(name), "", std::move(help));
}

Argument OptionArgument(std::string name, std::string value, std::string help) {
    return makeArgument(ArgumentKind::Option, std::move(name), std::move(value), std::move(help));
}

Argument PositionalArgument(std::string name, std::string help) {
    return makeArgument(ArgumentKind::Positional, std::move(name), "", std::move(help));
}

Argument WordsArgument(std::string name, std::string help) {
    return makeArgument(ArgumentKind::Words, std::move(name), "", std::move(help));
}

bool CommandLine::has(const std::string& name) const {
    return std::any_of(given.begin(), given.end(), [&](const auto& g) { return g.first == name; });
}

// A flag that was given yields "", not `otherwise`; use `has` to test for a flag.
std::string CommandLine::text(const std::string& name, const std::string& otherwise) const {
    for (const auto& [n, value] : given)
        if (n == name) return value;
    return otherwise;
}

// Meant for arguments declared with `integer`: for those the digits and range were checked while
// parsing, so strtoll cannot fail here.
long long CommandLine::integer(const std::string& name, long long otherwise) const {
    return has(name) ? std::strtoll(text(name).c_str(), nullptr, 10) : otherwise;
}

double CommandLine::decimal(const std::string& name, double otherwise) const {
    return has(name) ? std::strtod(text(name).c_str(), nullptr) : otherwise;
}

// Skips the program's name; with argc 0 the range is empty instead of starting past the end.
CommandLine ParseCommandLine(const ProgramDescription& program, int argc, const char* const* argv) {
    const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
    if (!words.empty() && (words[0] == "--help" || words[0] == "--version")) {
        if (words.size() > 1) return notUnderstood(words[1]);
        CommandLine line;
        line.outcome = words[0] == "--help" ? CommandOutcome::Help : CommandOutcome::Version;
        return line;
    }
    // Forms with a word are tried before the wordless one, whatever their order in the
    // description, since the wordless form would otherwise take the selecting word as its own
    // argument. The word is skipped by reading from index 1.
    for (size_t f = 0; f < program.forms.size(); f++)
        if (!words.empty() && !program.forms[f].word.empty() && program.forms[f].word == words[0])
            return readForm(program.forms[f], f, words, 1);
    for (size_t f = 0; f < program.forms.size(); f++)
        if (program.forms[f].word.empty()) return readForm(program.forms[f], f, words, 0);
    if (!words.empty()) return notUnderstood(words[0]);
    // Reached with no words at all and no wordless form, so every form has a word to offer: "bench
    // or --suite missing".
    std::string firstWords;
    for (const CommandForm& form : program.forms)
        firstWords += (firstWords.empty() ? "" : " or ") + form.word;
    return refuse("", firstWords + " missing");
}

std::string UsageText(const ProgramDescription& program) {
    std::vector<std::string> forms;
    bool optional = false;
    for (const CommandForm& form : program.forms) {
        const std::string text = formSynopsis(form, false);
        // A form with nothing to type means the program also runs without arguments, which the
        // usage shows by bracketing all the alternatives.
        if (text.empty()) optional = true;
        else forms.push_back(text);
    }
    std::string joined;
    for (const std::string& form : forms) joined += form + " | ";
    joined += "--help | --version";
    const std::string line = "usage: " + program.name + " " + (optional ? "[" + joined + "]" : joined) + "\n";
    // The 1 allows for the line end, so a usage of exactly 100 characters still stays on one line.
    if (line.size() <= USAGE_WIDTH + 1) return line;
    std::string text;
    for (const CommandForm& form : program.forms) {
        const std::string words = formSynopsis(form, false);
        text += (text.empty() ? "usage: " : "       ") + program.name + (words.empty() ? "" : " " + words) + "\n";
    }
    return text + "       " + program.name + " --help | --version\n";
}

std::string HelpText(const ProgramDescription& program) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> listed;
    for (const CommandForm& form : program.forms) {
        // Arguments without help of their own appear in the form's label instead, as in "bench
        // [DEPTH]".
        if (!form.word.empty() && !form.help.empty()) entries.emplace_back(formSynopsis(form, true), form.help);
        for (const Argument& a : form.arguments) {
            // An argument that several forms share is listed once, with the help of the first form
            // that explains it.
            if (a.help.empty() || std::find(listed.begin(), listed.end(), a.name) != listed.end()) continue;
            listed.push_back(a.name);
            entries.emplace_back(typed(a), a.help);
        }
    }
    entries.emplace_back("--help", "print this help");
    entries.emplace_back("--version", "print the program's name, version and licence");
    return program.about + "\n" + UsageText(program) + listing(entries) +
           (program.notes.empty() ? "" : "\n" + program.notes);
}

std::string VersionText(const ProgramDescription& program) {
    const std::string name = program.version.empty() ? program.name + " (" + IdentificationName() + ")" : program.version;
    return name + "\n" + COPYRIGHT_LINE + LICENCE_NOTICE;
}

std::string RefusalText(const ProgramDescription& program, const CommandLine& line) {
    return program.name + ": " + line.reason + "\n" + UsageText(program);
}

// COMMAND_LINE_RUNS is negative, so a caller can tell it from the exit statuses 0 and 2.
int AnswerCommandLine(const ProgramDescription& program, const CommandLine& line) {
    switch (line.outcome) {
    case CommandOutcome::Help:
        WriteText(HelpText(program));
        return 0;
    case CommandOutcome::Version:
        WriteText(VersionText(program));
        return 0;
    case CommandOutcome::Refuse:
        // The one message on standard error: whoever typed the command reads it there.
        std::fputs(RefusalText(program, line).c_str(), stderr);
        return 2;
    case CommandOutcome::Run:
        break;
    }
    return COMMAND_LINE_RUNS;
}

ProgramDescription EngineProgram() {
    ProgramDescription engine;
    engine.name = VEXA_PROGRAM_NAME;
    engine.version = IdentificationName();
    engine.about = IdentificationName() +
                   ", a chess engine for the Universal Chess Interface (UCI).\n"
                   "\n"
                   "Started without arguments, it reads UCI commands on standard input and answers on\n"
                   "standard output: a chess GUI or a match manager starts it that way.\n";
    engine.notes = std::string("The user's guide, guide.md, is beside the program in the archives and in\n"
                               "/usr/share/doc/vexa in the Debian package; `man vexa` summarises it there.\n"
                               "\n") +
                   LICENCE_NOTICE;
    // The order matters: ParseArguments recognises bench by its index, 1. The wordless form at 0
    // takes no arguments, so any other word is refused.
    engine.forms = {
        CommandForm{"", "", {}},
        CommandForm{"bench",
                    "search a fixed set of positions to DEPTH (default " + std::to_string(BENCH_DEFAULT_DEPTH) +
                        ", 1 to " + std::to_string(BENCH_MAX_DEPTH) +
                        ")\non one thread; the last line gives the node count and the speed",
                    {PositionalArgument("DEPTH", "").integer(1, BENCH_MAX_DEPTH)}},
    };
    return engine;
}

ProgramArguments ParseArguments(int argc, const char* const* argv) {
    const CommandLine line = ParseCommandLine(EngineProgram(), argc, argv);
    ProgramArguments parsed;
    switch (line.outcome) {
    case CommandOutcome::Run:
        if (line.form == 1) {
            parsed.action = ProgramAction::Bench;
            // DEPTH is optional, and the default stands in when only "bench" was typed.
            parsed.benchDepth = static_cast<int>(line.integer("DEPTH", BENCH_DEFAULT_DEPTH));
        }
        break;
    case CommandOutcome::Help:
        parsed.action = ProgramAction::Help;
        break;
    case CommandOutcome::Version:
        parsed.action = ProgramAction::Version;
        break;
    case CommandOutcome::Refuse:
        parsed.action = ProgramAction::Refuse;
        parsed.refused = line.refused;
        break;
    }
    return parsed;
}

std::string VersionText() { return VersionText(EngineProgram()); }

// Only the refused word survives in ProgramArguments, so the reason is rebuilt here. It matches
// the parser's because the engine's forms have no options and no required arguments, leaving "not
// understood" as the one possible refusal; a form that adds either would need its reason carried
// along.
std::string RefusalText(const ProgramArguments& parsed) {
    CommandLine line;
    line.outcome = CommandOutcome::Refuse;
    line.refused = parsed.refused;
    line.reason = "argument '" + parsed.refused + "' not understood";
    return RefusalText(EngineProgram(), line);
}

std::string UsageLine() { return UsageText(EngineProgram()); }

std::string HelpText() { return HelpText(EngineProgram()); }
