/*
 * Points descriptor 2 itself at the null device and back, so writes that bypass stdio are silenced
 * too; a duplicate holds the original in between.
 */
#include "platform/quietstderr.h"

#include <cstdio>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
int duplicate(int fd) { return _dup(fd); }
// _dup2 gives 0 on success, dup2 the new descriptor.
bool redirect(int from, int to) { return _dup2(from, to) == 0; }
void release(int fd) { _close(fd); }
int openNullDevice() { return _open("NUL", _O_WRONLY); }
#else
int duplicate(int fd) { return dup(fd); }
bool redirect(int from, int to) { return dup2(from, to) == to; }
void release(int fd) { close(fd); }
int openNullDevice() { return open("/dev/null", O_WRONLY); }
#endif

constexpr int STDERR_FD = 2;

}  // namespace

int SilenceStandardError() {
    std::fflush(stderr);
    int saved = duplicate(STDERR_FD);
    if (saved < 0) return -1;
    int sink = openNullDevice();
    bool silenced = sink >= 0 && redirect(sink, STDERR_FD);
    // Descriptor 2 now keeps the null device open by itself.
    if (sink >= 0) release(sink);
    if (!silenced) {
        release(saved);
        return -1;
    }
    return saved;
}

void RestoreStandardError(int saved) {
    if (saved < 0) return;
    // Text still buffered goes to the null device, not the restored stream.
    std::fflush(stderr);
    redirect(saved, STDERR_FD);
    release(saved);
}
