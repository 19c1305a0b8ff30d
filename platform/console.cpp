#include "platform/console.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/process.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
std::mutex outputLock;
std::atomic<bool> outputClosed{false};
// How long the end of output waits for a line being written: a GUI that has stopped reading
// can leave a write blocked for good.
constexpr int CLOSE_WAIT_MS = 500;

#ifndef __EMSCRIPTEN__
// Whether the write that just failed did so because the pipe has no reader left; a full disk
// or the like is no sign that the GUI has gone.
bool readerGone() {
#ifdef _WIN32
    // A pipe whose reader has closed it; Wine says "not connected" when the reader is a
    // Linux program's pipe.
    const DWORD error = GetLastError();
    return errno == EPIPE || error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
#else
    return errno == EPIPE;
#endif
}

// The GUI has gone: nothing more is written, and the process ends as at quit, cleanup and all,
// with status 0. Another thread ends it, since the writer may be one the cleanup waits for (a
// search writing the tables' lines counts as probing them); the writer goes on meanwhile, its
// lines dropped.
void outputGone() {
    outputClosed.store(true);
    try {
        std::thread([] { EndProcess(0); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the end of input or quit ends the process later.
    }
}
#endif
}  // namespace

void WriteText(std::string_view text) {
    std::lock_guard<std::mutex> lock(outputLock);
    if (outputClosed.load()) return;
#ifndef __EMSCRIPTEN__
    errno = 0;
#ifdef _WIN32
    SetLastError(ERROR_SUCCESS);
#endif
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if ((std::fflush(stdout) != 0 || !written) && readerGone()) outputGone();
#else
    // The browser's output is a queue of messages, which never fails this way.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
#endif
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
