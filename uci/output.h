// Writing protocol lines. The command thread and the search thread both print, so every line
// goes out whole in one write and is flushed at once.
#pragma once

#include <cstdio>
#include <string>

inline void WriteLine(const std::string& text) {
    std::string line = text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}
