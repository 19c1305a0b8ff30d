#include "search/ponder.h"

bool Ponder::hit(uint32_t at) {
    {
        std::lock_guard<std::mutex> hold(lock);
        if (phase.load(std::memory_order_relaxed) != AWAITING) return false;
        hitAt = at;
        phase.store(HIT, std::memory_order_release);
    }
    signal.notify_all();
    return true;
}

void Ponder::wake() {
    // Taking the lock orders the caller's flag before a waiter's next test of it, so the
    // notification cannot fall between that test and the wait.
    { std::lock_guard<std::mutex> hold(lock); }
    signal.notify_all();
}
