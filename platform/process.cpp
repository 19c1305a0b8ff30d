#include "platform/process.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#elif !defined(__EMSCRIPTEN__)
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#endif

namespace {

void (*Cleanup)() = nullptr;
std::once_flag CleanedUp;

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// The signals that ask a console program to end: kill's default, Ctrl-C, the terminal gone.
// They are blocked in every thread and taken by one that waits for them, so the cleanup runs
// as ordinary code, not in a signal handler; then the signal ends the process as it would have.
void watchEndSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    std::thread([set] {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) return;
        RunEndCleanup();
        signal(sig, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        raise(sig);
    }).detach();
}
#endif

#ifdef _WIN32
// The console closing, Ctrl-C, Ctrl-Break, log-off and shutdown all end the process; it cleans
// up first, then the system's own handling ends it.
BOOL WINAPI onConsoleEnd(DWORD) {
    RunEndCleanup();
    return FALSE;
}
#endif

}  // namespace

int UsableCpuCount() {
    int cpus = 0;
#ifdef _WIN32
    // A process in one processor group: its mask holds every CPU it may use.
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process; process &= process - 1) cpus++;
#elif !defined(__EMSCRIPTEN__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
#endif
    if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
    return cpus < 1 ? 1 : cpus;
}

void SetEndCleanup(void (*cleanup)()) {
    Cleanup = cleanup;
    // A page's worker has no signals to wait for.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    watchEndSignals();
#endif
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEnd, TRUE);
#endif
}

void RunEndCleanup() {
    std::call_once(CleanedUp, [] {
        if (Cleanup) Cleanup();
    });
}

void EndProcess(int status) {
    RunEndCleanup();
    std::_Exit(status);
}
