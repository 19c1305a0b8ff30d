#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "uci/tokens.h"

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

TEST(SplitTokens, SeveralDelimiters) {
    EXPECT_EQ(splitTokens("a;b: c;;", ";: "), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(splitTokens("a b", ";"), (std::vector<std::string>{"a b"}));
}

TEST(RestAfterToken, KeepsInnerBlanksAndTrimsTheEnds) {
    struct Case {
        std::string text;
        size_t index;
        std::string rest;
    };
    const Case cases[] = {
        {"setoption name SyzygyPath value /a/b", 3, "/a/b"},
        {"setoption name SyzygyPath value /home/me/my tables", 3, "/home/me/my tables"},
        {"setoption name SyzygyPath value   C:\\Program Files\\Syzygy  ", 3, "C:\\Program Files\\Syzygy"},
        {"setoption  name  SyzygyPath   value /x  y;/z ", 3, "/x  y;/z"},
        {"setoption name SyzygyPath value \t/t\t", 3, "/t"},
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
