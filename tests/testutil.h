// Helpers shared by the tests.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "board/position.h"

// The shared data folder beside the checkout; tests that need it skip without it.
inline std::string sharedDir() { return VEXA_SHARED_DIR; }

#define REQUIRE_SHARED(rel)                                                                 \
    do {                                                                                    \
        if (!std::filesystem::exists(sharedDir() + "/" + (rel)))                            \
            GTEST_SKIP() << "needs " << sharedDir() << "/" << (rel) << ", which is absent"; \
    } while (0)

// Positions carry an 11 MiB pawn cache, so tests keep them on the heap.
inline std::unique_ptr<Position> newPosition(const std::string& fen = START_FEN) {
    auto pos = std::make_unique<Position>();
    for (auto& e : pos->pawnTable.entries) e.key = 0;
    if (!setFromFen(*pos, fen)) return nullptr;
    return pos;
}
