/*
 * Table-driven checks of the helpers that take a command line apart: splitting text at delimiters,
 * cutting out the raw rest after a token, comparing names without regard to case, and reading
 * integers. A table row holds one input with its expected result, and a mismatch prints that
 * input. The tests share no state, so they can run in any order.
 */
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "uci/tokens.h"

// A run of delimiters counts as one break and those at either end add nothing, so no empty token
// comes out; empty or all-blank text gives an empty list.
TEST(SplitTokens, CasesWithABlankDelimiter) {
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"go  wtime   1000 ", {"go", "wtime", "1000"}},
        {"", {}},
        {"   ", {}},
        {"isready", {"isready"}},
        {"  position startpos", {"position", "startpos"}},
        // Only the blank separates: a tab stays inside its token.
        {"go\twtime 5", {"go\twtime", "5"}},
        {"a b  c", {"a", "b", "c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitTokens(c.text, " "), c.tokens) << "text: '" << c.text << "'";
}

TEST(SplitTokens, CommandLinesSplitAtBlanksAndTabs) {
    EXPECT_EQ(splitTokens("go\tdepth\t6", COMMAND_BLANKS), (std::vector<std::string>{"go", "depth", "6"}));
    EXPECT_EQ(splitTokens("\t go \t\t wtime\t 1000\t", COMMAND_BLANKS),
              (std::vector<std::string>{"go", "wtime", "1000"}));
}

TEST(SameNameIgnoringCase, LettersOnly) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // In the last two rows the characters differ only in bit 0x20, just as upper and lower case
    // letters do ('[' is 0x5B, '{' is 0x7B), so ignoring that bit for every character would fail
    // here.
    const Case cases[] = {
        {"SyzygyPath", "syzygypath", true}, {"Hash", "HASH", true},   {"Threads", "tHREADS", true},
        {"Hash", "Hash ", false},           {"Hash", "Has", false},   {"", "", true},
        {"Hash", "Ha5h", false},            {"[", "{", false},        {"@", "`", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameNameIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// Each character of the second argument separates on its own, in whatever order they meet: "b: c"
// breaks at the colon and the blank together.
TEST(SplitTokens, SeveralDelimiters) {
    EXPECT_EQ(splitTokens("a;b: c;;", ";: "), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(splitTokens("a b", ";"), (std::vector<std::string>{"a b"}));
}

TEST(RestAfterToken, KeepsInnerBlanksAndTrimsTheEnds) {
    struct Case {
        std::string text;
        // Counts tokens from 0, so 3 points at "value" in a setoption line.
        size_t index;
        std::string rest;
    };
    // Joining split tokens again would not pass: "/x  y;/z" must keep both inner blanks. An index
    // at or past the last token gives an empty string.
    const Case cases[] = {
        {"setoption name SyzygyPath value /a/b", 3, "/a/b"},
        {"setoption name SyzygyPath value /home/me/my tables", 3, "/home/me/my tables"},
        {"setoption name SyzygyPath value   C:\\Program Files\\Syzygy  ", 3, "C:\\Program Files\\Syzygy"},
        {"setoption  name  SyzygyPath   value /x  y;/z ", 3, "/x  y;/z"},
        {"setoption name SyzygyPath value \t/t\t", 3, "/t"},
        {"setoption\tname\tSyzygyPath\tvalue\t/my\ttables ", 3, "/my\ttables"},
        {"setoption \t name SyzygyPath\t \tvalue", 3, ""},
        {"  a b c d", 0, "b c d"},
        {"a b c d", 3, ""},
        {"a b", 5, ""},
        {"", 0, ""},
        {"value", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(restAfterToken(c.text, c.index), c.rest) << "text: '" << c.text << "' index " << c.index;
}

TEST(ReadNumber, ReadsLikeAtoiAndClamps) {
    struct Case {
        const char* text;
        int value;
    };
    // Reading stops at the first character that is no digit, and a sign must touch its digits, so
    // "- 5" gives 0.
    const Case cases[] = {
        {"128", 128},
        {"  42", 42},
        {"\t7", 7},
        {"+5", 5},
        {"-17", -17},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"- 5", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
        {"007", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadNumber(c.text), c.value) << "text: '" << c.text << "'";
}
