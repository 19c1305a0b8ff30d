// Helpers for the search tests.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "board/makemove.h"
#include "board/notation.h"
#include "search/engine.h"
#include "search/iterate.h"
#include "search/tt.h"
#include "testutil.h"

// A small table, cleared, so that every test starts from the same state.
inline void freshTable(int64_t entries = 1 << 16) {
    if (TT.entryCount != entries) {
        ASSERT_TRUE(AllocateTT(entries));
    }
    ClearTT();
}

// Engines are about 20 MiB: always on the heap.
inline std::unique_ptr<Engine> newEngine(const std::string& fen = START_FEN) {
    auto e = std::make_unique<Engine>();
    EXPECT_TRUE(setFromFen(e->position, fen)) << fen;
    return e;
}

// Makes the moves given in coordinate text; fails the test on an illegal one.
inline void playMoves(Position& pos, std::initializer_list<const char*> moves) {
    for (const char* text : moves) {
        Move m = parseMove(text, pos);
        ASSERT_NE(m, MOVE_NONE) << text;
        ASSERT_TRUE(makeMove(pos, m)) << text;
    }
}

inline Move moveOf(Position& pos, const char* text) {
    Move m = parseMove(text, pos);
    EXPECT_NE(m, MOVE_NONE) << text;
    return m;
}

inline SearchLimits depthLimit(int depth) {
    SearchLimits tc;
    tc.depthLimit = static_cast<uint32_t>(depth);
    return tc;
}

// Runs one search of the main engine on this thread and returns what it printed.
inline std::string searchOutput(Engine& e, const SearchLimits& tc, int startDepth = 1, int alpha = -SCORE_INF,
                                int beta = SCORE_INF) {
    e.isMain = 1;
    testing::internal::CaptureStdout();
    IterativeDeepening(e, tc, startDepth, alpha, beta);
    return testing::internal::GetCapturedStdout();
}
