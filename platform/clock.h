// The one clock: a monotonic millisecond tick count. It wraps as a 32-bit value, so elapsed
// times are taken as unsigned differences.
#pragma once

#include <chrono>
#include <cstdint>

inline uint32_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
