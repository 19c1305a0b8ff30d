#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/largepages.h"
#include "search/tt.h"

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>

#include <vector>
#endif

namespace {

// Blocks of every size against the huge-page rounding: zero on arrival, aligned to a page, and
// every byte writable up to the size asked for.
TEST(LargePages, BlocksAreZeroedAlignedAndWhollyUsable) {
    constexpr size_t MIB = size_t{1} << 20;
    const size_t sizes[] = {1, 4095, 4096, 2 * MIB - 1, 2 * MIB, 2 * MIB + 1, 5 * MIB + 3};
    for (size_t bytes : sizes) {
        auto* block = static_cast<unsigned char*>(AllocateLargePages(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u) << bytes;
        size_t nonzero = 0;
        for (size_t i = 0; i < bytes; i++) nonzero += block[i] != 0;
        EXPECT_EQ(nonzero, 0u) << bytes;
        std::memset(block, 0xA5, bytes);
        EXPECT_EQ(block[bytes - 1], 0xA5) << bytes;
        ReleaseLargePages(block, bytes);
    }
    EXPECT_EQ(AllocateLargePages(0), nullptr);
    EXPECT_EQ(AllocateLargePages(SIZE_MAX), nullptr);
    ReleaseLargePages(nullptr, 0);
}

#ifndef _WIN32
// Pages of the block that are not in memory yet.
size_t pagesMissing(const void* block, size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    if (mincore(const_cast<void*>(block), bytes, resident.data()) != 0) return resident.size();
    size_t missing = 0;
    for (unsigned char r : resident) missing += (r & 1) == 0;
    return missing;
}

// Pages faulted in on first touch would cost the first search their zeroing, and with huge pages
// the kernel's compaction: a new table comes with all of its pages in memory.
TEST(LargePages, NewTablesAreInMemoryBeforeAnySearch) {
    for (int threads : {1, 3}) {
        ASSERT_TRUE(AllocateTT(int64_t{5} * TT_ENTRIES_PER_MIB + 3, threads));
        EXPECT_EQ(pagesMissing(TT.entries, static_cast<size_t>(TT.entryCount) * sizeof(TTEntry)), 0u) << threads;
    }
    ASSERT_TRUE(AllocateTT(1 << 16));
}
#endif

}  // namespace
