#include "board/console.h"

#include <cstdio>
#include <mutex>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

// Windows reads standard input in text mode, which ends the input at a Ctrl-Z byte; in binary
// mode every byte arrives, and the command loop drops the carriage return of a CR LF line end.
// Output stays in text mode, so lines end in CR LF as Windows programs' lines do.
void PrepareConsole() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
}

namespace {
std::mutex outputLock;
bool outputClosed = false;
}  // namespace

void WriteText(std::string_view text) {
    std::lock_guard<std::mutex> lock(outputLock);
    if (outputClosed) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void CloseOutput() {
    std::lock_guard<std::mutex> lock(outputLock);
    outputClosed = true;
}
