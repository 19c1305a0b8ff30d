#include "search/tt.h"

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

TranspositionTable TT;

namespace {

// Probes land anywhere in the table, so on Linux it is mapped on 2 MiB pages where the
// kernel allows: one TLB entry then covers 131,072 slots instead of 256.
constexpr size_t HUGE_PAGE = size_t{2} << 20;

struct Mapping {
    void* base = nullptr;
    size_t bytes = 0;
};
Mapping current;

void release(Mapping& m) {
#if defined(__linux__)
    if (m.base) munmap(m.base, m.bytes);
#else
    std::free(m.base);
#endif
    m = Mapping{};
}

// Zero-filled slots, lazily: untouched pages cost nothing.
TTEntry* allocateSlots(size_t bytes, Mapping& m) {
#if defined(__linux__)
    m.bytes = bytes + HUGE_PAGE;
    m.base = mmap(nullptr, m.bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m.base == MAP_FAILED) {
        m = Mapping{};
        return nullptr;
    }
    uintptr_t start = (reinterpret_cast<uintptr_t>(m.base) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<TTEntry*>(start);
#else
    m.bytes = bytes;
    m.base = std::calloc(bytes, 1);
    return static_cast<TTEntry*>(m.base);
#endif
}

}  // namespace

bool AllocateTT(int64_t count) {
    if (count <= 0 || count > INT64_MAX / static_cast<int64_t>(sizeof(TTEntry) * 2)) return false;
    Mapping fresh;
    // The atomics are lock-free words, valid when zero-filled.
    TTEntry* slots = allocateSlots(static_cast<size_t>(count) * sizeof(TTEntry), fresh);
    if (slots == nullptr) return false;
    release(current);
    current = fresh;
    TT.entries = slots;
    TT.entryCount = count;
    return true;
}

void ClearTT() {
    if (TT.entries != nullptr)
        std::memset(static_cast<void*>(TT.entries), 0, static_cast<size_t>(TT.entryCount) * sizeof(TTEntry));
    TT.age = 0;
}
