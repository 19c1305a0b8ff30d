// The options the engine offers, as one table of definitions: the uci reply prints its rows in
// order and setoption applies them. Defaults and ranges are the constants of search/settings.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "search/settings.h"

struct Engine;

enum class OptionKind : uint8_t { SPIN, CHECK, STRING, BUTTON };

// What setoption does with a value outside the row's range: for a spin a number outside
// min..max, for a check a word other than "true" and "false" (both in any case).
enum class OutOfRange : uint8_t {
    REFUSED,           // the row's message is printed and the value in force stays
    NEAREST_END,       // the number becomes the nearest end of the range
    AS_GIVEN,          // the number is stored as it is
    OTHER_WORD_FALSE,  // a check takes the word as false
};

// A row names only what its kind uses.
struct OptionDefinition {
    const char* name = "";
    OptionKind kind = OptionKind::BUTTON;
    // A spin's number, a check's 0 or 1; a string's text as the reply shows it.
    int32_t defaultNumber = 0;
    const char* defaultText = "";
    int32_t min = 0;
    int32_t max = 0;
    OutOfRange outOfRange = OutOfRange::AS_GIVEN;
    // What a refused value prints, also when the row's action refuses one.
    const char* refusal = "";
    // Where the value goes: a field of EngineSettings, or an action. A spin's action gets the
    // number as it stands after the range rule; a string's gets the rest of the line after
    // "value", since directory names hold blanks. False from it refuses the value.
    int32_t Settings::*number = nullptr;
    bool Settings::*flag = nullptr;
    bool (*apply)(Engine& engine, int32_t number, const std::string& text) = nullptr;
};

// What a table of the Hash option's size that cannot be had prints, at start-up too.
inline constexpr const char* TT_FAILURE = "Fatal error: unable to allocate memory for transposition table";

// Every option, in the order the uci reply lists them.
std::span<const OptionDefinition> OptionTable();

// The row of the option called `name`, compared without case; nullptr when there is none.
const OptionDefinition* FindOption(const std::string& name);

// The row's line of the uci reply: "option name <name> type <kind>" and its default and range.
std::string OptionLine(const OptionDefinition& option);

// Applies a value by the row's rules. `token` is the word after "value" and `rest` everything
// after it; a button takes neither.
void SetOption(Engine& engine, const OptionDefinition& option, const std::string& token, const std::string& rest);
