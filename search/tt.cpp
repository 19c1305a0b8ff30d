#include "search/tt.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "search/largepages.h"

TranspositionTable TT;

namespace {

size_t tableBytes(int64_t count) { return static_cast<size_t>(count) * sizeof(TTEntry); }

}  // namespace

bool AllocateTT(int64_t count) {
    if (count <= 0 || count > INT64_MAX / static_cast<int64_t>(sizeof(TTEntry) * 2)) return false;
    // The atomics are lock-free words, valid when zero-filled, and the system hands the pages
    // over zeroed: a new table needs no clearing of its own.
    void* slots = AllocateLargePages(tableBytes(count));
    if (slots == nullptr) return false;
    ReleaseLargePages(TT.entries, tableBytes(TT.entryCount));
    TT.entries = static_cast<TTEntry*>(slots);
    TT.entryCount = count;
    TT.written.store(false, std::memory_order_relaxed);
    return true;
}

void ClearTT(int threads) {
    TT.age = 0;
    if (TT.entries == nullptr || !TT.written.load(std::memory_order_relaxed)) return;
    // One thread cannot fault in and zero gigabytes quickly; each share goes to its own thread.
    const int64_t shares = std::max(threads, 1);
    const int64_t share = (TT.entryCount + shares - 1) / shares;
    auto clear = [share](int64_t part) {
        const int64_t begin = part * share, end = std::min(TT.entryCount, begin + share);
        if (begin < end) std::memset(static_cast<void*>(TT.entries + begin), 0, tableBytes(end - begin));
    };
    std::vector<std::thread> helpers;
    for (int64_t part = 1; part < shares; part++) {
        try {
            helpers.emplace_back(clear, part);
        } catch (const std::system_error&) {
            clear(part);  // no thread to spare: this one does the share
        }
    }
    clear(0);
    for (std::thread& helper : helpers) helper.join();
    TT.written.store(false, std::memory_order_relaxed);
}
