/*
 * Holds the option table and the code that reads it, both to print a row for the uci reply and to
 * apply a setoption value. A value passes from FindOption to SetOption, which checks it by the
 * row's rule and then stores it in EngineSettings or hands it to one of the small action
 * functions. Those actions replace or clear tables and change the worker count, so no search may
 * be running when SetOption is called; setOptionLine stops it first.
 */
#include "uci/options.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/largepages.h"
#include "search/engine.h"
#include "search/tablebase.h"
#include "search/tt.h"
#include "search/workers.h"
#include "uci/tokens.h"

namespace {

// The search's threads fault the new table in. A refused size keeps the table there is, so the
// engine can still play.
bool setHash(Engine& engine, int32_t mib, const std::string&) {
    // The workers do not include the main search thread, hence the one added: three workers make
    // four threads.
    const int threads = static_cast<int>(engine.workers.size()) + 1;
    // Widened before the multiplication, so that a large size in MiB cannot overflow 32 bits. A
    // false result makes SetOption print the row's refusal.
    return AllocateTT(int64_t{mib} * TT_ENTRIES_PER_MIB, threads);
}

bool setThreads(Engine& engine, int32_t threads, const std::string&) {
    // The option counts the main search thread too, so a value of 1 asks for no workers. The row
    // refuses numbers below its minimum before this runs, which keeps the subtraction from
    // wrapping around as long as that minimum is at least 1.
    SetWorkerCount(engine, static_cast<uint32_t>(threads - 1));
    return true;
}

bool setSyzygyPath(Engine&, int32_t, const std::string& paths) {
    // Receives the rest of the line, not one word. The result of the loading is not passed on, so
    // this action never triggers a refusal.
    InitTablebases(paths);
    return true;
}

// Everything a game leaves behind, as a new game clears it; the position stays.
bool clearHash(Engine& engine, int32_t, const std::string&) {
    ClearTT(static_cast<int>(engine.workers.size()) + 1);
    ResetForNewGame(engine);
    ClearPawnCaches(engine);
    return true;
}

// In the order of the uci reply. UCI_Chess960 is read at the next position or new game, which
// is how interfaces switch between games.
const OptionDefinition OPTIONS[] = {
    {.name = "Hash", .kind = OptionKind::SPIN, .defaultNumber = HASH_DEFAULT_MIB, .min = HASH_MIN_MIB,
     .max = HASH_MAX_MIB, .outOfRange = OutOfRange::REFUSED, .refusal = TT_FAILURE, .apply = setHash},
    {.name = "Threads", .kind = OptionKind::SPIN, .defaultNumber = THREADS_DEFAULT, .min = THREADS_MIN,
     .max = THREADS_MAX, .outOfRange = OutOfRange::REFUSED,
     .refusal = "Unable set threads value. Make sure number is correct", .apply = setThreads},
    {.name = "SyzygyPath", .kind = OptionKind::STRING, .defaultText = "<empty>", .apply = setSyzygyPath},
    {.name = "SyzygyProbeDepth", .kind = OptionKind::SPIN, .defaultNumber = SYZYGY_PROBE_DEPTH_DEFAULT,
     .min = SYZYGY_PROBE_DEPTH_MIN, .max = SYZYGY_PROBE_DEPTH_MAX, .outOfRange = OutOfRange::AS_GIVEN,
     .number = &Settings::syzygyProbeDepth},
    {.name = "MultiPV", .kind = OptionKind::SPIN, .defaultNumber = MULTIPV_DEFAULT, .min = MULTIPV_MIN,
     .max = MULTIPV_MAX, .outOfRange = OutOfRange::NEAREST_END, .number = &Settings::multiPv},
    {.name = "Ponder", .kind = OptionKind::CHECK, .defaultNumber = PONDER_DEFAULT,
     .outOfRange = OutOfRange::OTHER_WORD_FALSE, .flag = &Settings::ponder},
    {.name = "Move Overhead", .kind = OptionKind::SPIN, .defaultNumber = MOVE_OVERHEAD_DEFAULT,
     .min = MOVE_OVERHEAD_MIN, .max = MOVE_OVERHEAD_MAX, .outOfRange = OutOfRange::NEAREST_END,
     .number = &Settings::moveOverhead},
    {.name = "Clear Hash", .kind = OptionKind::BUTTON, .apply = clearHash},
    {.name = "UCI_Chess960", .kind = OptionKind::CHECK, .defaultNumber = CHESS960_DEFAULT,
     .outOfRange = OutOfRange::REFUSED, .refusal = "info string UCI_Chess960 takes true or false",
     .flag = &Settings::chess960},
    {.name = "UCI_ShowWDL", .kind = OptionKind::CHECK, .defaultNumber = SHOW_WDL_DEFAULT,
     .outOfRange = OutOfRange::OTHER_WORD_FALSE, .flag = &Settings::showWdl},
    {.name = "UCI_LimitStrength", .kind = OptionKind::CHECK, .defaultNumber = LIMIT_STRENGTH_DEFAULT,
     .outOfRange = OutOfRange::OTHER_WORD_FALSE, .flag = &Settings::limitStrength},
    {.name = "UCI_Elo", .kind = OptionKind::SPIN, .defaultNumber = ELO_DEFAULT, .min = ELO_MIN, .max = ELO_MAX,
     .outOfRange = OutOfRange::NEAREST_END, .number = &Settings::elo},
};

}  // namespace

// The span views a static array, so it and pointers to its rows stay valid for the whole run.
std::span<const OptionDefinition> OptionTable() { return OPTIONS; }

// Names that hold blanks match only with single ones between the words, which is how
// SetOptionCommand joins them.
const OptionDefinition* FindOption(const std::string& name) {
    for (const OptionDefinition& option : OPTIONS)
        if (SameNameIgnoringCase(name, option.name)) return &option;
    return nullptr;
}

// Shows the row's default, not the value in force, so the reply is the same before and after a
// setoption. A button has no default or range: "option name Clear Hash type button".
std::string OptionLine(const OptionDefinition& option) {
    std::string line = std::string("option name ") + option.name + " type ";
    switch (option.kind) {
    case OptionKind::SPIN:
        return line + "spin default " + std::to_string(option.defaultNumber) + " min " + std::to_string(option.min) +
               " max " + std::to_string(option.max);
    case OptionKind::CHECK:
        return line + "check default " + (option.defaultNumber != 0 ? "true" : "false");
    case OptionKind::STRING:
        return line + "string default " + option.defaultText;
    case OptionKind::BUTTON:
        break;
    }
    return line + "button";
}

// A value refused by the range rule returns before anything is stored or run, so the setting in
// force survives.
void SetOption(Engine& engine, const OptionDefinition& option, const std::string& token, const std::string& rest) {
    // 1. The value as the row reads it, by the row's rule where it lies outside the range.
    int32_t number = 0;
    // Strings and buttons skip both branches and go on with number at 0.
    if (option.kind == OptionKind::SPIN) {
        number = ReadNumber(token);
        if (number < option.min || number > option.max) {
            if (option.outOfRange == OutOfRange::REFUSED) {
                WriteLine(option.refusal);
                return;
            }
            // With a range of 1 to 500, a 900 becomes 500 here, while under AS_GIVEN it passes
            // through as 900.
            if (option.outOfRange == OutOfRange::NEAREST_END) number = std::clamp(number, option.min, option.max);
        }
    } else if (option.kind == OptionKind::CHECK) {
        // The word "false", and any other word the row does not refuse, leaves number at 0.
        if (SameNameIgnoringCase(token, "true")) {
            number = 1;
        } else if (!SameNameIgnoringCase(token, "false") && option.outOfRange == OutOfRange::REFUSED) {
            WriteLine(option.refusal);
            return;
        }
    }

    // 2. Where it goes.
    if (option.number != nullptr) EngineSettings.*option.number = number;
    if (option.flag != nullptr) EngineSettings.*option.flag = number != 0;
    // No row has both an action and a field to store into, so an action that returns false leaves
    // EngineSettings as it was and only the message is printed.
    if (option.apply != nullptr && !option.apply(engine, number, option.kind == OptionKind::STRING ? rest : token))
        WriteLine(option.refusal);
}
