// The console. The command thread and the search thread both print, so every text goes out
// whole in one write and is flushed at once.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

inline void WriteText(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

inline void WriteLine(std::string_view text) {
    std::string line(text);
    line += '\n';
    WriteText(line);
}

// Sets the console streams up as the protocol needs them on this system; called once at
// start-up, before anything is read or written.
void PrepareConsole();
