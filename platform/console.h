// The console. The command thread and the search thread both print, so every text goes out
// whole in one write and is flushed at once.
#pragma once

#include <string>
#include <string_view>

// A write that fails because nobody reads the output any more means the GUI has gone: every
// later text is dropped and the process ends soon after, as at quit (process.h's cleanup, then
// status 0), whatever the search is doing.
void WriteText(std::string_view text);

// Ends all output: a text that another thread writes later is dropped, and one it is writing
// now is finished first (given half a second, as a GUI that no longer reads can block it). quit calls it before the process ends, as ending the process stops
// the other threads only after a while (on Wine, long enough to print a line).
void CloseOutput();

// A line may echo outside input (a FEN, a move, an option name, a line of games.fen), which
// cannot hold a line feed: any other control byte but a tab is written as '?', so that a stray CR
// or NUL cannot split or cut the line a GUI reads.
inline void WriteLine(std::string_view text) {
    std::string line(text);
    for (char& c : line)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7f) c = '?';
    line += '\n';
    WriteText(line);
}

// Sets the console streams up as the protocol needs them on this system, one file each
// (console_posix.cpp, console_windows.cpp, console_web.cpp; on Linux a write to a pipe without
// a reader fails rather than raising SIGPIPE); called once at start-up, before anything is read
// or written.
void PrepareConsole();
