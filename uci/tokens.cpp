/*
 * Splits command text into tokens, takes the tail after a token, reads clamped integers and
 * compares names. The four functions share no state and do not call one another. The first two
 * scan by index, one collecting runs of characters, the other skipping them.
 */
#include "uci/tokens.h"

#include <climits>
#include <cstdint>

std::vector<std::string> splitTokens(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> tokens;
    size_t start = 0;
    bool open = false;
    for (size_t i = 0; i < text.size(); i++) {
        bool delimiter = delimiters.find(text[i]) != std::string::npos;
        // A delimiter with no run open is passed over, so "a  b" split at " " gives two tokens,
        // none empty.
        if (delimiter && open) {
            tokens.push_back(text.substr(start, i - start));
            open = false;
        } else if (!delimiter && !open) {
            start = i;
            open = true;
        }
    }
    // A run reaching the end of the text met no delimiter to close it.
    if (open) tokens.push_back(text.substr(start));
    return tokens;
}

std::string restAfterToken(const std::string& text, size_t index) {
    const std::string blanks = COMMAND_BLANKS;
    auto isBlank = [&blanks](char c) { return blanks.find(c) != std::string::npos; };
    size_t i = 0;
    for (size_t token = 0; token <= index; token++) {
        while (i < text.size() && isBlank(text[i])) i++;
        if (i == text.size()) return "";
        while (i < text.size() && !isBlank(text[i])) i++;
    }
    while (i < text.size() && isBlank(text[i])) i++;
    size_t end = text.size();
    while (end > i && isBlank(text[end - 1])) end--;
    // Blanks inside the tail stay: index 0 of "a b  c " gives "b  c".
    return text.substr(i, end - i);
}

int ReadNumber(const std::string& text) {
    size_t i = 0;
    // The white space of the C locale, as atoi skips it.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate toward the limit of the sign; once past it the value can only stay clamped.
    const int64_t limit = negative ? -static_cast<int64_t>(INT_MIN) : INT_MAX;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
        // Clamping each round keeps value at most 2147483648, so this step cannot overflow 64
        // bits.
        value = value * 10 + (text[i] - '0');
        if (value > limit) value = limit;
    }
    // Negating before narrowing lets INT_MIN through, whose magnitude exceeds INT_MAX.
    return static_cast<int>(negative ? -value : value);
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}
