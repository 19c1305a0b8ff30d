// Memory for the big blocks in the browser build.
#include "platform/largepages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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
