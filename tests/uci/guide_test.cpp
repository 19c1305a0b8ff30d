// The guide's table of options, read as a Markdown renderer reads it, against the options the
// engine offers in its `uci` reply.
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "childprocess.h"
#include "testutil.h"

namespace {

struct OptionRow {
    std::string name;
    std::string defaultValue;  // "" for a button
};

// A table is the run of lines that start with '|' after its header and delimiter rows: the
// first line that does not, a blank one too, ends it.
std::vector<OptionRow> guideTable(const std::string& guide) {
    std::vector<OptionRow> rows;
    std::istringstream in(guide);
    std::string line;
    while (std::getline(in, line) && line.rfind("| option | default |", 0) != 0) {
    }
    if (!std::getline(in, line) || line.rfind("|---", 0) != 0) return rows;
    const std::regex row(R"(\| `([^`]+)` \| ([^|]*) \|.*)");
    while (std::getline(in, line) && line.rfind('|', 0) == 0) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) {
            rows.push_back({"(a row not understood: " + line + ")", ""});
            continue;
        }
        std::string value = m[2];
        value = std::regex_replace(value, std::regex("`"), "");
        rows.push_back({m[1], value == "(a button)" ? "" : value});
    }
    return rows;
}

std::vector<OptionRow> uciOptions() {
    std::vector<OptionRow> options;
    ChildProcess engine(programPath("vexa"), {});
    EXPECT_TRUE(engine.started());
    engine.write("uci\nquit\n");
    engine.closeInput();
    std::istringstream out(ReadToEnd(engine));
    EXPECT_EQ(engine.wait(60000), 0);
    const std::regex option(R"(option name (.+) type (\w+)(?: default (\S+))?.*)");
    for (std::string line; std::getline(out, line);) {
        std::smatch m;
        if (std::regex_match(line, m, option)) options.push_back({m[1], m[3]});
    }
    return options;
}

TEST(GuideOptions, OneTableNamesEveryOptionInTheReplysOrder) {
    std::ifstream in(std::string(VEXA_SOURCE_DIR) + "/docs/guide.md");
    ASSERT_TRUE(in) << VEXA_SOURCE_DIR "/docs/guide.md";
    std::ostringstream guide;
    guide << in.rdbuf();
    const std::vector<OptionRow> table = guideTable(guide.str());
    const std::vector<OptionRow> offered = uciOptions();
    ASSERT_FALSE(offered.empty());
    std::string shown, wanted;
    for (const OptionRow& r : table) shown += r.name + " = " + r.defaultValue + "\n";
    for (const OptionRow& r : offered) wanted += r.name + " = " + r.defaultValue + "\n";
    EXPECT_EQ(shown, wanted);
}

}  // namespace
