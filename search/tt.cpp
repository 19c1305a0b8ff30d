#include "search/tt.h"

#include "platform/largepages.h"

TranspositionTable TT;

namespace {

size_t tableBytes(int64_t count) { return static_cast<size_t>(count) * sizeof(TTEntry); }

}  // namespace

bool AllocateTT(int64_t count, int threads) {
    if (count <= 0 || count > INT64_MAX / static_cast<int64_t>(sizeof(TTEntry) * 2)) return false;
    // The atomics are lock-free words, valid when zero-filled. The system hands the pages over
    // zeroed, but faults them in only on first touch; that is done here, off the clock.
    void* slots = AllocateLargePages(tableBytes(count));
    if (slots == nullptr) return false;
    ReleaseLargePages(TT.entries, tableBytes(TT.entryCount));  // first, so both never sit in memory
    ZeroPages(slots, tableBytes(count), threads);
    TT.entries = static_cast<TTEntry*>(slots);
    TT.entryCount = count;
    TT.written.store(false, std::memory_order_relaxed);
    return true;
}

void ClearTT(int threads) {
    TT.age = 0;
    if (TT.entries == nullptr || !TT.written.load(std::memory_order_relaxed)) return;
    // One thread cannot zero gigabytes quickly; each share goes to its own thread.
    ZeroPages(TT.entries, tableBytes(TT.entryCount), threads);
    TT.written.store(false, std::memory_order_relaxed);
}
