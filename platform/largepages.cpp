// Large pages for the blocks that probes and stores land in at random: one TLB entry then covers
// 2 MiB instead of 4 KiB.
#include "platform/largepages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601  // GetLargePageMinimum
#endif
#include <windows.h>
#elif !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

#ifdef _WIN32

namespace {

// Large pages need the "lock pages in memory" right switched on in the process token; without
// it, or on a system without large pages, plain pages serve.
bool largePagesAllowed() {
    if (GetLargePageMinimum() == 0) return false;
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool allowed = LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &privileges.Privileges[0].Luid) &&
                   AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                   GetLastError() == ERROR_SUCCESS;  // ERROR_NOT_ALL_ASSIGNED: the right is not held
    CloseHandle(token);
    return allowed;
}

}  // namespace

void* AllocateLargePages(size_t bytes) {
    static const bool large = largePagesAllowed();
    if (large) {
        const size_t page = GetLargePageMinimum();
        const size_t rounded = (bytes + page - 1) / page * page;
        void* block = VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
        if (block != nullptr) return block;
    }
    // Committed pages read as zero until written.
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void ReleaseLargePages(void* block, size_t) {
    if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

#elif defined(__EMSCRIPTEN__)

// WebAssembly has one linear memory and no pages to map: the allocator grows the memory. A block
// it hands out may have been used before, so it is zeroed here.
void* AllocateLargePages(size_t bytes) {
    constexpr size_t PAGE = 4096;
    if (bytes == 0 || bytes > SIZE_MAX - PAGE) return nullptr;
    void* block = std::aligned_alloc(PAGE, (bytes + PAGE - 1) / PAGE * PAGE);
    if (block != nullptr) std::memset(block, 0, bytes);
    return block;
}

void ReleaseLargePages(void* block, size_t) { std::free(block); }

#else

namespace {

constexpr size_t HUGE_PAGE = size_t{2} << 20;

size_t roundedSize(size_t bytes) { return (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1); }

}  // namespace

// An anonymous mapping is zero-filled on first touch, so a fresh block costs nothing until used.
// Mapping one huge page extra and trimming both ends leaves a block that starts on a huge-page
// boundary, which the kernel can back with huge pages when it has them.
void* AllocateLargePages(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - 2 * HUGE_PAGE) return nullptr;
    const size_t rounded = roundedSize(bytes);
    const size_t mapped = rounded + HUGE_PAGE;
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    const uintptr_t low = reinterpret_cast<uintptr_t>(base);
    const uintptr_t start = (low + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    if (start > low) munmap(base, start - low);
    const size_t tail = low + mapped - (start + rounded);
    if (tail > 0) munmap(reinterpret_cast<void*>(start + rounded), tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(start), rounded, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(start);
}

void ReleaseLargePages(void* block, size_t bytes) {
    if (block != nullptr) munmap(block, roundedSize(bytes));
}

#endif

void ZeroPages(void* block, size_t bytes, int threads) {
    constexpr size_t PAGE = 4096;
    auto* bytesAt = static_cast<unsigned char*>(block);
    const size_t shares = static_cast<size_t>(std::max(threads, 1));
    const size_t share = ((bytes + shares - 1) / shares + PAGE - 1) / PAGE * PAGE;
    auto zero = [=](size_t part) {
        const size_t begin = std::min(bytes, part * share), end = std::min(bytes, begin + share);
        if (begin < end) std::memset(bytesAt + begin, 0, end - begin);
    };
    std::vector<std::thread> helpers;
    for (size_t part = 1; part < shares; part++) {
        try {
            helpers.emplace_back(zero, part);
        } catch (const std::system_error&) {
            zero(part);  // no thread to spare: this one does the share
        }
    }
    zero(0);
    for (std::thread& helper : helpers) helper.join();
}
