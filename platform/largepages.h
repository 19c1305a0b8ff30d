// Memory for the big per-process blocks (the transposition table, each Engine), on large pages
// where the system offers them. The search never sees how.
#pragma once

#include <cstddef>

// The largest transposition table the build offers, in MiB. In WebAssembly's 32-bit memory the
// allocator grows the memory by a signed 32-bit step, so one block stays under 2 GiB.
#ifdef __EMSCRIPTEN__
constexpr int HASH_MAX_MIB = 2047;
#else
constexpr int HASH_MAX_MIB = 131072;
#endif

// `bytes` of memory, zero-filled by the system and aligned to at least a page, or nullptr.
void* AllocateLargePages(size_t bytes);
// Gives back a block from AllocateLargePages; `bytes` is the size it was asked for.
void ReleaseLargePages(void* block, size_t bytes);
// Writes zeros over the block, shared out over `threads` threads. On a new block this faults in
// every page, which would otherwise happen on first touch inside a search, on the clock: the
// zeroing, and with huge pages the kernel's compaction, cost the first move tens of milliseconds
// at small sizes and seconds at gigabytes.
void ZeroPages(void* block, size_t bytes, int threads);
