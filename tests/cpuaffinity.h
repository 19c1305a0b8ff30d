// Narrowing the CPUs the tests run on, as taskset or start /affinity would for a program.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sched.h>
#endif

// For as long as it lives, this process (on Linux, the thread that made it, from which the
// threads it starts inherit) may run on two CPUs only, if it had at least two to choose from.
class TwoCpus {
public:
    TwoCpus() {
#ifdef _WIN32
        DWORD_PTR system = 0;
        if (!GetProcessAffinityMask(GetCurrentProcess(), &saved_, &system)) return;
        DWORD_PTR two = 0;
        int n = 0;
        for (DWORD_PTR bit = 1; bit && n < 2; bit <<= 1)
            if (saved_ & bit) {
                two |= bit;
                n++;
            }
        held_ = n == 2 && SetProcessAffinityMask(GetCurrentProcess(), two);
#else
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0 || CPU_COUNT(&saved_) < 2) return;
        cpu_set_t two;
        CPU_ZERO(&two);
        int n = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && n < 2; cpu++)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &two);
                n++;
            }
        held_ = sched_setaffinity(0, sizeof two, &two) == 0;
#endif
    }
    ~TwoCpus() {
        if (!held_) return;
#ifdef _WIN32
        SetProcessAffinityMask(GetCurrentProcess(), saved_);
#else
        sched_setaffinity(0, sizeof saved_, &saved_);
#endif
    }
    TwoCpus(const TwoCpus&) = delete;
    TwoCpus& operator=(const TwoCpus&) = delete;
    bool held() const { return held_; }

private:
#ifdef _WIN32
    DWORD_PTR saved_ = 0;
#else
    cpu_set_t saved_;
#endif
    bool held_ = false;
};
