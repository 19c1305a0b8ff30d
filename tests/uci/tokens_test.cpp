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
