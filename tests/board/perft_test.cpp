#include <gtest/gtest.h>

#include <cstring>

#include "board/makemove.h"
#include "board/movegen.h"
#include "testutil.h"

namespace {

// Walks the tree and checks, after every make and unmake, that the incremental fields equal
// a recomputation from the placement.
uint64_t checkedPerft(Position& pos, int depth) {
    MoveList list;
    if (inCheck(pos)) generateEvasions(pos, list);
    else generateAll(pos, list);
    uint64_t nodes = 0;
    for (uint64_t i = 0; i < list.count; i++) {
        uint64_t key = positionKey(pos);
        int mid = pos.psqMid, end = pos.psqEnd;
        if (!makeMove(pos, list.entries[i].move)) {
            EXPECT_EQ(positionKey(pos), key);
            continue;
        }
        static auto scratch = std::make_unique<Position>();
        Position& fresh = *scratch;
        std::memcpy(fresh.board, pos.board, sizeof(pos.board));
        fresh.sideToMove = pos.sideToMove;
        fresh.castling = pos.castling;
        fresh.epSquare = pos.epSquare;
        refreshDerivedFields(fresh);
        EXPECT_EQ(fresh.pieceKey, pos.pieceKey);
        EXPECT_EQ(fresh.pawnKey, pos.pawnKey);
        EXPECT_EQ(fresh.psqMid, pos.psqMid);
        EXPECT_EQ(fresh.psqEnd, pos.psqEnd);
        EXPECT_EQ(fresh.material[0], pos.material[0]);
        EXPECT_EQ(fresh.material[1], pos.material[1]);
        EXPECT_EQ(std::memcmp(fresh.pieces, pos.pieces, sizeof(pos.pieces)), 0);
        EXPECT_EQ(std::memcmp(fresh.pieceCount, pos.pieceCount, sizeof(pos.pieceCount)), 0);
        EXPECT_EQ(pos.board[pos.kingSquare[0]], KING | WHITE);
        EXPECT_EQ(pos.board[pos.kingSquare[1]], KING | BLACK);
        nodes += depth > 1 ? checkedPerft(pos, depth - 1) : 1;
        unmakeMove(pos);
        EXPECT_EQ(positionKey(pos), key);
        EXPECT_EQ(pos.psqMid, mid);
        EXPECT_EQ(pos.psqEnd, end);
        if (testing::Test::HasFailure()) return nodes;
    }
    return nodes;
}

uint64_t perft(Position& pos, int depth) {
    MoveList list;
    generateAll(pos, list);
    uint64_t nodes = 0;
    for (uint64_t i = 0; i < list.count; i++) {
        if (!makeMove(pos, list.entries[i].move)) continue;
        nodes += depth > 1 ? perft(pos, depth - 1) : 1;
        unmakeMove(pos);
    }
    return nodes;
}

struct PerftCase {
    const char* fen;
    std::vector<uint64_t> counts;  // depth 1, 2, ...
};

const PerftCase Cases[] = {
    {START_FEN, {20, 400, 8902, 197281}},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {48, 2039, 97862}},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238}},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467}},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379}},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", {47, 1845, 81467}},
};

TEST(Perft, KnownCounts) {
    for (const PerftCase& c : Cases) {
        auto pos = newPosition(c.fen);
        ASSERT_TRUE(pos) << c.fen;
        for (size_t d = 0; d < c.counts.size(); d++)
            EXPECT_EQ(perft(*pos, static_cast<int>(d) + 1), c.counts[d]) << c.fen << " depth " << d + 1;
    }
}

// Incremental fields against recomputation, with real weights so the sums are not all zero.
TEST(Perft, IncrementalFieldsMatchRecomputation) {
    for (const PerftCase& c : Cases) {
        auto pos = newPosition(c.fen);
        ASSERT_TRUE(pos);
        EXPECT_EQ(checkedPerft(*pos, 3), c.counts[2]) << c.fen;
    }
}

}  // namespace
