// Reading command lines: tokens and decimal numbers.
#pragma once

#include <string>
#include <vector>

// The non-empty runs of characters outside `delimiters`, in order. Only the listed characters
// separate: with " " a tab is part of a token.
std::vector<std::string> splitTokens(const std::string& text, const std::string& delimiters);

// What follows token `index` of `text` split at blanks, with the blanks at its ends removed:
// a value that may hold blanks of its own. Empty when there is no such token.
std::string restAfterToken(const std::string& text, size_t index);

// A decimal integer read the way atoi does (leading white space, optional sign, digits up to
// the first non-digit; no digits reads as 0), except that values beyond the int range are
// clamped to it instead of being undefined.
int ReadNumber(const std::string& text);
