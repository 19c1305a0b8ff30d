#include "search/tt.h"

#include <cstring>

#include "search/largepages.h"

TranspositionTable TT;

namespace {

size_t tableBytes(int64_t count) { return static_cast<size_t>(count) * sizeof(TTEntry); }

}  // namespace

bool AllocateTT(int64_t count) {
    if (count <= 0 || count > INT64_MAX / static_cast<int64_t>(sizeof(TTEntry) * 2)) return false;
    // The atomics are lock-free words, valid when zero-filled.
    void* slots = AllocateLargePages(tableBytes(count));
    if (slots == nullptr) return false;
    ReleaseLargePages(TT.entries, tableBytes(TT.entryCount));
    TT.entries = static_cast<TTEntry*>(slots);
    TT.entryCount = count;
    return true;
}

void ClearTT() {
    if (TT.entries != nullptr) std::memset(static_cast<void*>(TT.entries), 0, tableBytes(TT.entryCount));
    TT.age = 0;
}
