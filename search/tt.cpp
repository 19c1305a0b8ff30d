#include "search/tt.h"

#include <cstdlib>
#include <cstring>

TranspositionTable TT;

bool AllocateTT(int64_t count) {
    if (count <= 0 || count > INT64_MAX / static_cast<int64_t>(sizeof(TTEntry))) return false;
    // calloc hands back zeroed pages lazily, so even a large table costs nothing until
    // it is touched. The atomics are lock-free words, valid when zero-filled.
    void* slots = std::calloc(static_cast<size_t>(count), sizeof(TTEntry));
    if (slots == nullptr) return false;
    std::free(TT.entries);
    TT.entries = static_cast<TTEntry*>(slots);
    TT.entryCount = count;
    return true;
}

void ClearTT() {
    if (TT.entries != nullptr) std::memset(static_cast<void*>(TT.entries), 0, static_cast<size_t>(TT.entryCount) * sizeof(TTEntry));
    TT.age = 0;
}
