#include "board/console.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

// Windows reads standard input in text mode, which ends the input at a Ctrl-Z byte; in binary
// mode every byte arrives, and the command loop drops the carriage return of a CR LF line end.
// Output stays in text mode, so lines end in CR LF as Windows programs' lines do. The browser
// build's input is a queue of messages, set up in web/console.cpp.
#ifndef __EMSCRIPTEN__
void PrepareConsole() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
}
#endif

namespace {
std::mutex outputLock;
std::atomic<bool> outputClosed{false};
// How long the end of output waits for a line being written: a GUI that has stopped reading
// can leave a write blocked for good.
constexpr int CLOSE_WAIT_MS = 500;
}  // namespace

void WriteText(std::string_view text) {
    std::lock_guard<std::mutex> lock(outputLock);
    if (outputClosed.load()) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void CloseOutput() {
    outputClosed.store(true);
    // A line being written is finished, flush and all, before the process may end.
    for (int waited = 0; waited < CLOSE_WAIT_MS; waited++) {
        if (outputLock.try_lock()) {
            outputLock.unlock();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
