// Reading command lines: tokens and decimal numbers.
#pragma once

#include <string>
#include <vector>

// What separates the tokens of a command line: the protocol allows any white space, and
// interfaces send tabs as well as blanks.
inline constexpr const char* COMMAND_BLANKS = " \t";

// The non-empty runs of characters outside `delimiters`, in order. Only the listed characters
// separate: with " " a tab is part of a token.
std::vector<std::string> splitTokens(const std::string& text, const std::string& delimiters);

// What follows token `index` of `text` split at COMMAND_BLANKS, with those at its ends
// removed: a value that may hold blanks of its own. Empty when there is no such token.
std::string restAfterToken(const std::string& text, size_t index);

// A decimal integer read the way atoi does (leading white space, optional sign, digits up to
// the first non-digit; no digits reads as 0), except that values beyond the int range are
// clamped to it instead of being undefined.
int ReadNumber(const std::string& text);

// Whether two names are the same, ignoring the case of ASCII letters: the protocol's option
// names are compared so.
bool SameNameIgnoringCase(const std::string& a, const std::string& b);
