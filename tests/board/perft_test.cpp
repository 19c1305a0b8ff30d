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
    generatePseudoLegal(pos, list);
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

// Perft over the legal move lists, the last ply counted without making its moves.
uint64_t legalPerft(Position& pos, int depth) {
    MoveList list;
    generateLegal(pos, list);
    if (depth <= 1) return list.count;
    uint64_t nodes = 0;
    for (uint64_t i = 0; i < list.count; i++) {
        EXPECT_TRUE(makeMove(pos, list.entries[i].move)) << moveToText(list.entries[i].move);
        nodes += legalPerft(pos, depth - 1);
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

// Every node of the trees: the legal lists hold exactly the moves perft makes.
TEST(Perft, LegalListsCountEveryNode) {
    for (const PerftCase& c : Cases) {
        auto pos = newPosition(c.fen);
        ASSERT_TRUE(pos) << c.fen;
        EXPECT_EQ(legalPerft(*pos, 3), c.counts[2]) << c.fen;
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
        EXPECT_EQ(legalPerft(*pos, 3), c.counts[2]) << c.fen;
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

// Chess960 positions in both castling forms, Shredder-FEN and X-FEN, which must read to the
// same position; counts from an independent engine's perft in Chess960 mode.
TEST(Perft, Chess960Positions) {
    struct Case {
        const char* shredder;
        const char* xfen;
        int depth;
        uint64_t nodes;
    };
    const Case cases[] = {
        // Chess960 starts.
        {"qrkbnrbn/pppppppp/8/8/8/8/PPPPPPPP/QRKBNRBN w FBfb - 0 1",
         "qrkbnrbn/pppppppp/8/8/8/8/PPPPPPPP/QRKBNRBN w KQkq - 0 1", 4, 165595},
        {"rknqbrnb/pppppppp/8/8/8/8/PPPPPPPP/RKNQBRNB w FAfa - 0 1",
         "rknqbrnb/pppppppp/8/8/8/8/PPPPPPPP/RKNQBRNB w KQkq - 0 1", 4, 200146},
        {"rbnnbkrq/pppppppp/8/8/8/8/PPPPPPPP/RBNNBKRQ w GAga - 0 1",
         "rbnnbkrq/pppppppp/8/8/8/8/PPPPPPPP/RBNNBKRQ w KQkq - 0 1", 4, 235134},
        {"rqbkrbnn/pppppppp/8/8/8/8/PPPPPPPP/RQBKRBNN w EAea - 0 1",
         "rqbkrbnn/pppppppp/8/8/8/8/PPPPPPPP/RQBKRBNN w KQkq - 0 1", 4, 162310},
        {"rqbbnnkr/pppppppp/8/8/8/8/PPPPPPPP/RQBBNNKR w HAha - 0 1",
         "rqbbnnkr/pppppppp/8/8/8/8/PPPPPPPP/RQBBNNKR w KQkq - 0 1", 4, 202357},
        {"rkbnnrqb/pppppppp/8/8/8/8/PPPPPPPP/RKBNNRQB w FAfa - 0 1",
         "rkbnnrqb/pppppppp/8/8/8/8/PPPPPPPP/RKBNNRQB w KQkq - 0 1", 4, 199135},
        // Double-random starts: each side has its own back rank.
        {"rnbkqbnr/pppppppp/8/8/8/8/PPPPPPPP/BBRKNQRN w GCha - 0 1",
         "rnbkqbnr/pppppppp/8/8/8/8/PPPPPPPP/BBRKNQRN w KQkq - 0 1", 4, 199136},
        {"nbqnbrkr/pppppppp/8/8/8/8/PPPPPPPP/RKRNQNBB w CAhf - 0 1",
         "nbqnbrkr/pppppppp/8/8/8/8/PPPPPPPP/RKRNQNBB w KQkq - 0 1", 4, 183592},
        {"bnnbrqkr/pppppppp/8/8/8/8/PPPPPPPP/RNBKQNRB w GAhe - 0 1",
         "bnnbrqkr/pppppppp/8/8/8/8/PPPPPPPP/RNBKQNRB w KQkq - 0 1", 4, 197412},
        {"rnbkqrnb/pppppppp/8/8/8/8/PPPPPPPP/NRKQNBBR w HBfa - 0 1",
         "rnbkqrnb/pppppppp/8/8/8/8/PPPPPPPP/NRKQNBBR w KQkq - 0 1", 4, 181427},
        // Played on from random starts: rights partly lost, castling beside other pieces, the king
        // or the rook already on its square.
        {"qrk1r1bn/pp2pppp/1bpp1n2/7P/1P6/3N4/P1PPPPP1/QRKB1RBN b FBb - 0 6",
         "qrk1r1bn/pp2pppp/1bpp1n2/7P/1P6/3N4/P1PPPPP1/QRKB1RBN b KQq - 0 6", 4, 662873},
        {"r1qkr3/2p1pp1p/p4nnb/1P1p2p1/PP4P1/1Q1K1N1b/3PPP2/R1B1RB1N b ea - 2 11",
         "r1qkr3/2p1pp1p/p4nnb/1P1p2p1/PP4P1/1Q1K1N1b/3PPP2/R1B1RB1N b kq - 2 11", 4, 1091883},
        {"rqbb3r/pnppp1k1/6p1/1pn2p1p/P1P2N2/R2P4/1PQNPPPP/2BB2KR w H - 0 10",
         "rqbb3r/pnppp1k1/6p1/1pn2p1p/P1P2N2/R2P4/1PQNPPPP/2BB2KR w K - 0 10", 4, 851745},
        {"bbqr2kr/ppppp1pn/7p/4PP2/2P2P1P/P3N2n/1P1P4/BBQRNK1R b hd - 2 11",
         "bbqr2kr/ppppp1pn/7p/4PP2/2P2P1P/P3N2n/1P1P4/BBQRNK1R b kq - 2 11", 4, 514694},
        {"bnr1k1q1/4p1pr/p1pp1pnp/bp6/1PN5/2PPNP2/4P1PP/B1RBK1QR b HCc - 1 10",
         "bnr1k1q1/4p1pr/p1pp1pnp/bp6/1PN5/2PPNP2/4P1PP/B1RBK1QR b KQq - 1 10", 4, 890553},
        {"Qq2nkrb/2p1ppp1/1nb5/7p/2prP1P1/1p2NP1P/PPB5/BRK3RN w GBg - 0 12",
         "Qq2nkrb/2p1ppp1/1nb5/7p/2prP1P1/1p2NP1P/PPB5/BRK3RN w KQk - 0 12", 4, 1528045},
        {"1qrbknr1/1p1pp1p1/pnp2B2/5p1p/5P2/1b2N2P/P1PPP1P1/1RNQK1RB w GBc - 0 9",
         "1qrbknr1/1p1pp1p1/pnp2B2/5p1p/5P2/1b2N2P/P1PPP1P1/1RNQK1RB w KQq - 0 9", 4, 1252697},
        {"1bbrq1rn/ppppk1pp/1n3p1B/Q3p3/P1P5/1P1P4/4PPPP/NB1R1KRN w GD - 5 7",
         "1bbrq1rn/ppppk1pp/1n3p1B/Q3p3/P1P5/1P1P4/4PPPP/NB1R1KRN w KQ - 5 7", 4, 823484},
        {"n1qr1b1r/pppppkp1/2n2p2/3P3p/1P4PP/Q1P5/P2P1P2/NN1RKBBR w HD - 1 8",
         "n1qr1b1r/pppppkp1/2n2p2/3P3p/1P4PP/Q1P5/P2P1P2/NN1RKBBR w KQ - 1 8", 4, 646048},
        {"r1n1b1rq/pk1ppppp/2p1n3/bp6/3P1P2/1P4PN/P1P1P2P/NQRBBK1R w HC - 1 6",
         "r1n1b1rq/pk1ppppp/2p1n3/bp6/3P1P2/1P4PN/P1P1P2P/NQRBBK1R w KQ - 1 6", 4, 595977},
        {"qrb1kb1r/ppp1ppp1/3pnn2/1N5p/8/1N2P3/PPPP1PPP/1RQ1BKRB w Ghb - 8 7",
         "qrb1kb1r/ppp1ppp1/3pnn2/1N5p/8/1N2P3/PPPP1PPP/1RQ1BKRB w Kkq - 8 7", 4, 474869},
        {"1b1knrbq/pQrppppp/3n4/2p5/3P4/2P3P1/PP1NPP1P/B1RBKR1N w FCf - 1 7",
         "1b1knrbq/pQrppppp/3n4/2p5/3P4/2P3P1/PP1NPP1P/B1RBKR1N w KQk - 1 7", 4, 741896},
        {"nq1rkr1b/pppp2pp/8/4pp2/1n3PNP/1b1P4/P1PBP1P1/RKN2QRB b GAf - 2 7",
         "nq1rkr1b/pppp2pp/8/4pp2/1n3PNP/1b1P4/P1PBP1P1/RKN2QRB b KQk - 2 7", 4, 940976},
        {"rqbkr2b/pp3ppp/4p1Pn/3p4/1P5n/2N5/P1PPBPRP/RKQ1B2N b Aea - 3 10",
         "rqbkr2b/pp3ppp/4p1Pn/3p4/1P5n/2N5/P1PPBPRP/RKQ1B2N b Qkq - 3 10", 4, 1053028},
        {"br1kqbnr/p1pppppp/1pn5/8/2P3P1/NP6/P2PPP1P/B1RKQBNR w HCh - 1 6",
         "br1kqbnr/p1pppppp/1pn5/8/2P3P1/NP6/P2PPP1P/B1RKQBNR w KQk - 1 6", 4, 501346},
        {"1rk1br1q/1pbpBn2/pn2pp1p/3P2p1/6P1/PN5P/1PP1PP2/R1KB1RQN b Ffb - 4 12",
         "1rk1br1q/1pbpBn2/pn2pp1p/3P2p1/6P1/PN5P/1PP1PP2/R1KB1RQN b Kkq - 4 12", 4, 521006},
        // Inner rooks, which X-FEN names by their files; king and rook side by side.
        {"1r2k1rr/ppppppp1/8/8/8/8/PPPPPPP1/RR2K2R w HBg - 0 1",
         "1r2k1rr/ppppppp1/8/8/8/8/PPPPPPP1/RR2K2R w BKg - 0 1", 4, 573872},
        {"r1k1r2r/p1pppppp/8/8/8/8/PPPPPPPP/2RK1R2 b FCea - 0 1",
         "r1k1r2r/p1pppppp/8/8/8/8/PPPPPPPP/2RK1R2 b KQqe - 0 1", 4, 340072},
        {"2r1kr2/8/8/8/8/8/8/1R3KR1 w GBfc - 0 1",
         "2r1kr2/8/8/8/8/8/8/1R3KR1 w KQkq - 0 1", 5, 880747},
    };
    for (const Case& c : cases) {
        auto pos = newPosition(c.shredder, true);
        auto same = newPosition(c.xfen, true);
        ASSERT_TRUE(pos && same) << c.shredder;
        EXPECT_EQ(positionToFen(*same), c.shredder);
        EXPECT_EQ(positionKey(*same), positionKey(*pos)) << c.xfen;
        EXPECT_EQ(perft(*pos, c.depth), c.nodes) << c.shredder;
        EXPECT_EQ(checkedPerft(*pos, 3), perft(*pos, 3)) << c.shredder;
        EXPECT_EQ(legalPerft(*pos, c.depth), c.nodes) << c.shredder;
    }
}

}  // namespace
