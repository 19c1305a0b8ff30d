#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "testutil.h"

namespace {

// Everything a move changes and its unmaking must restore, byte for byte.
struct Snapshot {
    unsigned char state[offsetof(Position, undoStack)];
    int32_t undoCount;
    Bitboard pinSquares;
    explicit Snapshot(const Position& pos) : undoCount(pos.undoCount), pinSquares(pos.pinSquares) {
        std::memcpy(state, &pos, sizeof state);
    }
    bool operator==(const Snapshot& o) const {
        return std::memcmp(state, o.state, sizeof state) == 0 && undoCount == o.undoCount && pinSquares == o.pinSquares;
    }
};

// Walks the tree and checks, after every make, that the incremental fields equal a
// recomputation from the placement, and after every unmake that the position is as before.
uint64_t checkedPerft(Position& pos, int depth) {
    MoveList list;
    if (inCheck(pos)) generateEvasions(pos, list);
    else generateAll(pos, list);
    uint64_t nodes = 0;
    for (uint64_t i = 0; i < list.count; i++) {
        const Snapshot before(pos);
        if (!makeMove(pos, list.entries[i].move)) {
            EXPECT_TRUE(Snapshot(pos) == before) << moveToText(list.entries[i].move);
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
        EXPECT_TRUE(Snapshot(pos) == before) << moveToText(list.entries[i].move);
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

// Perft as the tool walks it, with the pin squares recorded at every node. Every move's
// legality must be the same with the record as with none, and unmaking must bring it back.
uint64_t recordedPerft(Position& pos, int depth) {
    MoveList list;
    if (noteCheck(pos)) generateEvasions(pos, list);
    else generateAll(pos, list);
    const Bitboard record = pos.pinSquares;
    uint64_t nodes = 0;
    for (uint64_t i = 0; i < list.count; i++) {
        const Move m = list.entries[i].move;
        pos.pinSquares = ~0ULL;
        const bool legal = makeMove(pos, m);
        if (legal) unmakeMove(pos);
        pos.pinSquares = record;
        if (!makeMove(pos, m)) {
            EXPECT_FALSE(legal) << moveToText(m) << " at depth " << depth;
            EXPECT_EQ(pos.pinSquares, record);
            continue;
        }
        EXPECT_TRUE(legal) << moveToText(m) << " at depth " << depth;
        EXPECT_EQ(pos.pinSquares, ~0ULL);  // nothing is known of the new position
        nodes += depth > 1 ? recordedPerft(pos, depth - 1) : 1;
        unmakeMove(pos);
        EXPECT_EQ(pos.pinSquares, record);
        if (testing::Test::HasFailure()) return nodes;
    }
    makeNullMove(pos);
    EXPECT_EQ(pos.pinSquares, ~0ULL);
    unmakeNullMove(pos);
    EXPECT_EQ(pos.pinSquares, record);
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

// En-passant squares a FEN may name although no double step just made them: the square or
// the one the pawn came from is occupied, or no enemy pawn stands past it. Counts from an
// independent engine's perft; the last rows are real squares, kept.
TEST(Perft, ImpossibleEnPassantSquaresAreDropped) {
    struct Case {
        const char* fen;
        bool real;
        std::vector<uint64_t> counts;  // depth 1, 2, ...
    };
    const Case cases[] = {
        {"4k3/8/4n3/3Pp3/8/8/8/4K3 w - e6 0 1", false, {7, 87, 649, 7616}},  // enemy knight on the square
        {"4k3/8/4B3/3Pp3/8/8/8/4K3 w - e6 0 1", false, {13, 58, 791, 4215}},  // own bishop on it
        {"4k3/4p3/8/3Pp3/8/8/8/4K3 w - e6 0 1", false, {6, 37, 280, 1924}},  // a pawn still on e7
        {"4k3/1r6/8/Pp6/8/8/8/4K3 w - b6 0 1", false, {6, 90, 639, 10251}},  // a rook on b7
        {"4k3/8/8/3PP3/8/8/8/4K3 w - e6 0 1", false, {7, 32, 267, 1341}},    // own pawn past it
        {"4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1", false, {6, 29, 218, 1274}},     // no pawn past it
        {"4k3/8/8/8/3pP3/4N3/8/4K3 b - e3 0 1", false, {7, 87, 649, 7616}},
        {"4k3/8/8/8/3pP3/8/4P3/4K3 b - e3 0 1", false, {6, 37, 280, 1924}},
        {"4k3/8/8/8/6pP/7q/8/4K3 b - h3 0 1", false, {18, 68, 1567, 6885}},
        {"4k3/8/8/8/6pP/8/7P/4K3 b - h3 0 1", false, {6, 42, 323, 2608}},
        {"rnbqkbnr/ppp2ppp/4p3/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 3", false, {30, 1046, 32092}},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", true, {7, 38, 276, 1799}},
        {"4k3/8/8/Pp6/8/8/8/4K3 w - b6 0 1", true, {7, 41, 299, 2211}},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", true, {7, 38, 276, 1799}},
        {"r3k2r/8/3q4/2pPp3/8/8/8/R3K2R w KQkq e6 0 1", true, {27, 1006, 24611}},
    };
    for (const Case& c : cases) {
        // The same FEN with "-" for the square.
        std::istringstream in(c.fen);
        std::string placement, side, rights, square, rest;
        in >> placement >> side >> rights >> square;
        std::getline(in, rest);
        const std::string bare = placement + " " + side + " " + rights + " -" + rest;

        auto pos = newPosition(c.fen);
        auto without = newPosition(bare);
        ASSERT_TRUE(pos && without) << c.fen;
        EXPECT_EQ(pos->epSquare != NO_SQUARE, c.real) << c.fen;
        EXPECT_EQ(positionKey(*pos) != positionKey(*without), c.real) << c.fen;
        for (size_t d = 0; d < c.counts.size(); d++)
            EXPECT_EQ(perft(*pos, static_cast<int>(d) + 1), c.counts[d]) << c.fen << " depth " << d + 1;
        EXPECT_EQ(checkedPerft(*pos, 3), c.counts[2]) << c.fen;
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

// Pins on every line, a pinned piece that may move along its pin, and the rank pin of an
// en-passant capture, besides the trees above.
TEST(Perft, GuardedSquaresNeverAdmitAnIllegalMove) {
    for (const PerftCase& c : Cases) {
        auto pos = newPosition(c.fen);
        ASSERT_TRUE(pos);
        EXPECT_EQ(recordedPerft(*pos, 3), c.counts[2]) << c.fen;
    }
    const char* pins[] = {
        "4k3/4r3/1q5b/8/3NBQ2/r2RKN1q/8/8 w - - 0 1",
        "r3k3/8/8/q2RK1Nr/3B4/8/1b6/8 w - - 0 1",
        "8/8/8/K2Pp2q/8/8/8/7k w - e6 0 1",
    };
    for (const char* fen : pins) {
        auto pos = newPosition(fen);
        ASSERT_TRUE(pos) << fen;
        recordedPerft(*pos, 4);
        EXPECT_FALSE(testing::Test::HasFailure()) << fen;
    }
}

}  // namespace
