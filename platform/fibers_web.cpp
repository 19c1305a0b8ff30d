// Threads for the one-thread WebAssembly build, which serves pages that are not cross-origin
// isolated and so get no WebAssembly threads. Each thread the engine starts (the search thread,
// any workers) is a fiber on the one thread there is, and the fibers take turns: a fiber gives
// the next one its turn whenever it waits on a condition, sleeps, yields or, while it searches,
// reads the clock. Now and then the command loop's fiber lets the browser run, which is when
// the lines sent to the engine come in. The engine's code is the same as in every other build;
// the linker sends its calls to these functions (see cmake/web.cmake).
#include <emscripten.h>
#include <emscripten/fiber.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// A search to the ply limit takes about 300 KiB of stack; the call chain that a fiber switch
// saves is far smaller.
constexpr size_t C_STACK_BYTES = size_t{1} << 20;
constexpr size_t SWITCH_STACK_BYTES = size_t{1} << 20;
// A searching fiber gives up its turn this often, and the browser gets its turn at least this
// often, so that a stop reaches a running search.
constexpr double TURN_MS = 5;
constexpr double BROWSER_MS = 20;
// When every fiber only waits, the browser is given this long at a time.
constexpr unsigned IDLE_SLEEP_MS = 2;

struct Fiber {
    emscripten_fiber_t context;
    void* (*entry)(void*) = nullptr;
    void* arg = nullptr;
    void* result = nullptr;
    bool done = false;
    char* cStack = nullptr;
    char* switchStack = nullptr;
};

// fibers[0] is the program's own thread, the command loop's.
std::vector<Fiber*> fibers;
size_t current = 0;
double lastTurn = 0;
double lastBrowser = 0;
size_t idlePasses = 0;

void ensureMainFiber() {
    if (!fibers.empty()) return;
    Fiber* main = new Fiber;
    main->switchStack = static_cast<char*>(std::malloc(SWITCH_STACK_BYTES));
    if (main->switchStack == nullptr) std::abort();
    emscripten_fiber_init_from_current_context(&main->context, main->switchStack, SWITCH_STACK_BYTES);
    fibers.push_back(main);
}

// Gives the next fiber that has not finished its turn. `busy`: the caller has work to go on
// with, rather than waiting for another fiber or for input.
void passTurn(bool busy) {
    ensureMainFiber();
    idlePasses = busy ? 0 : idlePasses + 1;
    if (current == 0) {
        const double now = emscripten_get_now();
        const bool allIdle = idlePasses > 2 * fibers.size();
        if (allIdle || now - lastBrowser >= BROWSER_MS) {
            emscripten_sleep(allIdle ? IDLE_SLEEP_MS : 0);
            lastBrowser = emscripten_get_now();
            if (allIdle) idlePasses = 0;
        }
    }
    for (size_t step = 1; step < fibers.size(); step++) {
        const size_t next = (current + step) % fibers.size();
        if (fibers[next]->done) continue;
        const size_t from = current;
        current = next;
        emscripten_fiber_swap(&fibers[from]->context, &fibers[next]->context);
        return;
    }
}

void runFiber(void* arg) {
    Fiber* fiber = static_cast<Fiber*>(arg);
    fiber->result = fiber->entry(fiber->arg);
    fiber->done = true;
    // A finished fiber is never given a turn again; its join frees it.
    for (;;) passTurn(false);
}

double nowMs() { return emscripten_get_now(); }

}  // namespace

extern "C" {

int __real_clock_gettime(clockid_t clock, struct timespec* time);

int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t*, void* (*entry)(void*), void* arg) {
    ensureMainFiber();
    Fiber* fiber = new Fiber;
    fiber->entry = entry;
    fiber->arg = arg;
    fiber->cStack = static_cast<char*>(std::malloc(C_STACK_BYTES));
    fiber->switchStack = static_cast<char*>(std::malloc(SWITCH_STACK_BYTES));
    if (fiber->cStack == nullptr || fiber->switchStack == nullptr) {
        std::free(fiber->cStack);
        std::free(fiber->switchStack);
        delete fiber;
        return 11;  // EAGAIN
    }
    emscripten_fiber_init(&fiber->context, runFiber, fiber, fiber->cStack, C_STACK_BYTES, fiber->switchStack,
                          SWITCH_STACK_BYTES);
    fibers.push_back(fiber);
    *thread = reinterpret_cast<pthread_t>(fiber);
    return 0;
}

int __wrap_pthread_join(pthread_t thread, void** result) {
    Fiber* fiber = reinterpret_cast<Fiber*>(thread);
    while (!fiber->done) passTurn(false);
    if (result != nullptr) *result = fiber->result;
    Fiber* running = fibers[current];
    fibers.erase(std::find(fibers.begin(), fibers.end(), fiber));
    current = static_cast<size_t>(std::find(fibers.begin(), fibers.end(), running) - fibers.begin());
    std::free(fiber->cStack);
    std::free(fiber->switchStack);
    delete fiber;
    return 0;
}

int __wrap_pthread_cond_wait(pthread_cond_t*, pthread_mutex_t*) {
    passTurn(false);
    return 0;
}

int __wrap_pthread_cond_timedwait(pthread_cond_t*, pthread_mutex_t*, const struct timespec*) {
    passTurn(false);
    return 0;
}

int __wrap_sched_yield() {
    passTurn(false);
    return 0;
}

int __wrap_nanosleep(const struct timespec* wait, struct timespec* left) {
    const double until = nowMs() + static_cast<double>(wait->tv_sec) * 1000 + wait->tv_nsec / 1e6;
    do passTurn(false);
    while (nowMs() < until);
    if (left != nullptr) *left = timespec{};
    return 0;
}

// The search reads the clock as it goes: the place where a searching fiber gives its turn.
int __wrap_clock_gettime(clockid_t clock, struct timespec* time) {
    const int status = __real_clock_gettime(clock, time);
    const double now = nowMs();
    if (now - lastTurn >= TURN_MS) {
        lastTurn = now;
        passTurn(true);
    }
    return status;
}

// quit ends the program at once. While fibers wait, the runtime counts itself as busy and would
// only note the status, so the end is made here: under Node the process exits, in a worker the
// runtime's exit handler is told.
void __real__Exit(int status);
void __wrap__Exit(int status) {
    EM_ASM({
        if (typeof process === 'object' && typeof process.exit === 'function') process.exit($0);
        if (Module['onExit']) Module['onExit']($0);
    }, status);
    __real__Exit(status);
}

}  // extern "C"
