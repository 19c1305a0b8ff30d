// Pondering as one state that the command thread and the search share: go ponder starts it,
// ponderhit ends it, and the search takes the ponderhit at its next clock reading. The one wait
// of the search's answer, which a ponderhit or a stop ends, is here too.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class Ponder {
public:
    // At go, while no search runs: whether the search it starts ponders.
    void start(bool pondering) { phase.store(pondering ? AWAITING : OFF, std::memory_order_relaxed); }
    // At ponderhit, with the tick it came at: false when no pondering search awaits one.
    bool hit(uint32_t at);
    // Whether the last go ponders and has had no ponderhit yet; for the command thread.
    bool awaitsHit() const { return phase.load(std::memory_order_relaxed) == AWAITING; }
    // Whether the search has not yet taken its ponderhit.
    bool pondering() const { return phase.load(std::memory_order_relaxed) != OFF; }
    // For the search: takes a ponderhit that has come, and the tick it came at.
    bool take(uint32_t& at) {
        if (phase.load(std::memory_order_acquire) != HIT) return false;
        at = hitAt;
        phase.store(OFF, std::memory_order_relaxed);
        return true;
    }
    // Waits until `done()` holds; it is asked again at each ponderhit and each wake.
    template <typename Done>
    void wait(Done done) {
        std::unique_lock<std::mutex> hold(lock);
        signal.wait(hold, done);
    }
    // Has the wait ask again; a stop calls it once its flag is set.
    void wake();

private:
    enum Phase : uint8_t { OFF, AWAITING, HIT };
    std::atomic<uint8_t> phase{OFF};
    // Written before the phase becomes HIT, read after it is seen so.
    uint32_t hitAt = 0;
    std::mutex lock;
    std::condition_variable signal;
};
