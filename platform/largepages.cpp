// Large pages for the blocks that probes and stores land in at random: one TLB entry then covers
// 2 MiB instead of 4 KiB. Each system allocates them in a file of its own (largepages_posix.cpp,
// largepages_windows.cpp, largepages_web.cpp).
#include "platform/largepages.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

void ZeroPages(void* block, size_t bytes, int threads) {
    constexpr size_t PAGE = 4096;
    auto* bytesAt = static_cast<unsigned char*>(block);
    const size_t shares = static_cast<size_t>(std::max(threads, 1));
    const size_t share = ((bytes + shares - 1) / shares + PAGE - 1) / PAGE * PAGE;
    auto zero = [=](size_t part) {
        const size_t begin = std::min(bytes, part * share), end = std::min(bytes, begin + share);
        if (begin < end) std::memset(bytesAt + begin, 0, end - begin);
    };
    std::vector<std::thread> helpers;
    for (size_t part = 1; part < shares; part++) {
        try {
            helpers.emplace_back(zero, part);
        } catch (const std::system_error&) {
            zero(part);  // no thread to spare: this one does the share
        }
    }
    zero(0);
    for (std::thread& helper : helpers) helper.join();
}
