// Large pages on Linux: transparent huge pages.
#include "platform/largepages.h"

#include <cstdint>

#include <sys/mman.h>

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
