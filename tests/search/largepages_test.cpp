#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "search/largepages.h"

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

}  // namespace
