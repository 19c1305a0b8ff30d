#include <gtest/gtest.h>

#include "board/makemove.h"
#include "board/movegen.h"
#include "testutil.h"

namespace {

TEST(Position, StartPositionFieldsAndKeys) {
    EXPECT_EQ(PieceKeys[0][0], 0xD004159DD17F64E4ULL);
    auto pos = newPosition();
    ASSERT_TRUE(pos);
    EXPECT_EQ(popcount(pos->occupied[WHITE]), 16);
    EXPECT_EQ(popcount(pos->occupied[BLACK]), 16);
    EXPECT_EQ(pos->castling, 51);
    EXPECT_EQ(pos->epSquare, NO_SQUARE);
    EXPECT_EQ(pos->fifty, 0);
    EXPECT_EQ(pos->gamePly, 0);
    EXPECT_EQ(pos->material[WHITE], 32);
    EXPECT_EQ(pos->material[BLACK], 32);
    EXPECT_EQ(pos->pieceKey, 0xBB98539AC1AD1DF0ULL);
    EXPECT_EQ(pos->pawnKey, 0x7746DC50u);
    EXPECT_EQ(positionKey(*pos), 0x7B356A3C51F92407ULL);
    EXPECT_EQ(pos->kingSquare[WHITE], 60);
    EXPECT_EQ(pos->kingSquare[BLACK], 4);
}

struct FenCase {
    const char* fen;
    bool ok;
};

// Reads the case's FEN into `pos`, expecting its verdict and, for a refusal, the one message.
bool expectFenVerdict(Position& pos, const FenCase& c) {
    testing::internal::CaptureStdout();
    bool ok = setFromFen(pos, c.fen);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, c.ok) << c.fen;
    EXPECT_EQ(out, c.ok ? "" : std::string("Invalid fen ") + c.fen + "\n") << c.fen;
    return ok;
}

TEST(Position, FenAcceptanceAndRejection) {
    const FenCase cases[] = {
        {"8/8/8/8/8/8/8/8 w - - 0 1", false},                 // no kings
        {"4k3/8/8/8/8/8/8/4K3", true},                         // placement only
        {"k/8/8/8/8/8/8/K7 w - -", true},                      // short row padded
        {"k7//8/8/8/8/8/8/K7 w", true},                        // a slash after a full row is harmless
        {"4k3/8/8/4p3/8/8/8/4K3 w - e6 0 1", true},
        {"4k3/8/8/4p3/8/8/8/4K3 w - e6xyz 0 1", true},
        {"4k3/8/8/4p3/8/8/8/4K3 w - e3 0 1", false},           // wrong rank for White to move
        {"4k3/8/8/4p3/8/8/8/4K3 w - e 0 1", false},
        {"4k3/8/8/4p3/8/8/8/4K3 w - i6 0 1", false},
        {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", false},             // pawn on the 8th rank
        {"4k3/8/8/8/8/8/8/4K2p w - - 0 1", false},             // pawn on the 1st rank
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", false},
        {"4k3/8/8/8/8/8/8/4K3 w KX - 0 1", false},
        {"4k3/8/8/8/8/8/8/4K309 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/8/8/K7 w - - 0 1", false},           // piece past h1
        {"4k3/8/8/8/8/8/8/4KK2 w - - 0 1", false},             // two white kings
        {"4k3/8/8/8/8/8/8/4R2K w - - 0 1", false},             // side not to move in check
        {"QQQQQQQQ/QQQQQQQQ/k7/8/8/8/8/K7 w - - 0 1", false},  // more moves than a move list holds
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true},
    };
    for (const FenCase& c : cases) {
        auto pos = std::make_unique<Position>();
        expectFenVerdict(*pos, c);
    }
}

// Material is refused only where the moves of a later position could pass the end of a move
// list: promotions can add sliders in the search, so a pawn counts as the queen it may become.
TEST(Position, MaterialIsRefusedOnlyWhereMovesCouldOverflow) {
    const FenCase cases[] = {
        // What promotions explain, up to the most moves known of any game position (218).
        {"R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", true},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true},
        // More than promotions explain, but too few sliders to fill a list.
        {"4k3/8/8/8/8/8/PPPPPPPP/NNNK4 w - - 0 1", true},
        {"4k3/8/8/8/8/8/PPPPPPPP/RRRK4 w - - 0 1", true},
        {"4k3/8/8/8/8/8/PPPPPPPP/QQ1K4 w - - 0 1", true},
        {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", true},           // nine pawns
        {"QQQQQQQQ/QQ6/8/8/8/8/8/k1K5 b - - 0 1", true},           // ten queens
        {"nnnk4/pppppppp/8/8/8/8/8/4K3 w - - 0 1", true},
        {"4k3/NNNNNNNN/NNNNNNNN/NNNNNNNN/8/8/8/4K3 b - - 0 1", true},  // knights alone: 8 moves each
        // Enough sliders, or pawns that may become sliders, that the count could pass 256.
        {"QQQQQQQQ/QQQ5/8/8/8/8/8/k1K5 b - - 0 1", false},         // eleven queens
        {"qqqqqqqq/qqqqqqqq/8/8/8/8/8/K1k5 w - - 0 1", false},
        {"4k3/8/8/8/PPPPPPPP/PPPPPPPP/8/4K3 w - - 0 1", false},    // sixteen pawns
        {"4k3/pppppppp/pppppppp/8/8/8/8/4K3 w - - 0 1", false},
    };
    for (const FenCase& c : cases) {
        auto pos = std::make_unique<Position>();
        if (!expectFenVerdict(*pos, c)) continue;
        MoveList list;
        generateAll(*pos, list);
        EXPECT_LE(list.count, uint64_t{MAX_MOVES}) << c.fen;
    }
}

TEST(Position, PieceLetters) {
    const std::pair<char, int> cases[] = {
        {'P', PAWN | WHITE},   {'p', PAWN | BLACK},     {'N', KNIGHT | WHITE}, {'n', KNIGHT | BLACK},
        {'B', BISHOP | WHITE}, {'b', BISHOP | BLACK},   {'R', ROOK | WHITE},   {'r', ROOK | BLACK},
        {'Q', QUEEN | WHITE},  {'q', QUEEN | BLACK},    {'K', KING | WHITE},   {'k', KING | BLACK},
        {'x', NO_PIECE},       {'1', NO_PIECE},         {'/', NO_PIECE},       {'\0', NO_PIECE},
    };
    for (const auto& [letter, piece] : cases) EXPECT_EQ(pieceFromLetter(letter), piece) << int(letter);
}

TEST(Position, FenFields) {
    auto pos = newPosition("4k3/8/8/8/8/8/8/4K3");
    ASSERT_TRUE(pos);
    EXPECT_EQ(pos->sideToMove, WHITE);
    EXPECT_EQ(pos->castling, 0);
    EXPECT_EQ(pos->epSquare, NO_SQUARE);
    EXPECT_EQ(pos->gamePly, 0);

    pos = newPosition("r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1");
    EXPECT_EQ(pos->castling, CASTLE_WK | CASTLE_BQ);  // a right whose rook is missing is dropped
    pos = newPosition("4k3/8/8/8/8/8/8/4K2R w KqKq - 0 1");
    EXPECT_EQ(pos->castling, CASTLE_WK);

    pos = newPosition("4k3/8/8/8/8/8/8/4K3 b - - 7 10");
    EXPECT_EQ(pos->gamePly, 19);
    EXPECT_EQ(pos->fifty, 7);
    pos = newPosition("4k3/8/8/8/8/8/8/4K3 w - - -5 0");
    EXPECT_EQ(pos->gamePly, 0);
    EXPECT_EQ(pos->fifty, 0);
    pos = newPosition("4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 99999999999999999999");
    ASSERT_TRUE(pos);
    EXPECT_GT(pos->fifty, 0);
    EXPECT_GT(pos->gamePly, 0);
}

// How each castling field is read, shown by the rights the writer gives back: Shredder-FEN
// in Chess960, KQkq otherwise; nullptr where the FEN is refused.
TEST(Position, CastlingFields) {
    const char* const frc = "qrkbnrbn/pppppppp/8/8/8/8/PPPPPPPP/QRKBNRBN w ";
    struct Case {
        std::string fen;
        bool chess960;
        const char* rights;
    };
    const Case cases[] = {
        {START_FEN, false, "KQkq"},
        {START_FEN, true, "HAha"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", false, nullptr},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", true, "HAha"},
        {std::string(frc) + "KQkq - 0 1", true, "FBfb"},
        {std::string(frc) + "FBfb - 0 1", true, "FBfb"},
        {std::string(frc) + "KQkq - 0 1", false, "-"},  // the standard reader wants e1 and the corners
        {"4k3/8/8/8/8/8/8/4K2R w G - 0 1", true, "-"},  // no rook on g1
        {"4k3/8/8/8/8/8/8/R3K3 w KQ - 0 1", true, "A"},  // no rook on the king side
        {"4k3/8/8/8/8/8/4K3/R6R w KQ - 0 1", true, "-"},  // king off the back rank
        {"4k3/8/8/8/8/8/8/R3K2R w E - 0 1", true, "-"},  // the king's own file
        {"4k3/8/8/8/8/8/8/RR2K2R w BK - 0 1", true, "HB"},  // an inner rook by its file
        {"4k3/8/8/8/8/8/8/RR2K2R w Q - 0 1", true, "A"},  // Q is the outermost rook
        {"4k3/8/8/8/8/8/8/RR2K2R w BA - 0 1", true, "B"},  // of two letters for a side the first holds
        {"4k3/8/8/8/8/8/8/RR2K2R w QQBB - 0 1", true, "A"},
        {"r3k1r1/8/8/8/8/8/8/4K3 w kq - 0 1", true, "ga"},
        {"1r4kr/8/8/8/8/8/8/4K3 w hb - 0 1", true, "hb"},
        {"4k3/8/8/8/8/8/8/R3K2R w I - 0 1", true, nullptr},
        {"4k3/8/8/8/8/8/8/R3K2R w K1 - 0 1", true, nullptr},
        {"4k3/8/8/8/8/8/8/R3K2R w H - 0 1", false, nullptr},
    };
    for (const Case& c : cases) {
        auto pos = std::make_unique<Position>();
        testing::internal::CaptureStdout();
        const bool ok = setFromFen(*pos, c.fen, c.chess960);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, c.rights != nullptr) << c.fen;
        if (!ok) continue;
        std::string fen = positionToFen(*pos);
        const size_t at = fen.find(' ') + 3;
        EXPECT_EQ(fen.substr(at, fen.find(' ', at) - at), c.rights) << c.fen;
    }
}

// Rights keep their standard keys wherever the rooks stand in their corners, in either mode;
// a right to another rook adds that rook's square, so positions that differ only in which
// rook may castle never share a key.
TEST(Position, CastlingKeys) {
    auto standard = newPosition(START_FEN), frc = newPosition(START_FEN, true);
    ASSERT_TRUE(standard && frc);
    EXPECT_EQ(positionKey(*frc), 0x7B356A3C51F92407ULL);
    EXPECT_EQ(positionKey(*frc), positionKey(*standard));

    auto outer = newPosition("4k3/8/8/8/8/8/8/RR2K3 w A - 0 1", true);
    auto inner = newPosition("4k3/8/8/8/8/8/8/RR2K3 w B - 0 1", true);
    auto none = newPosition("4k3/8/8/8/8/8/8/RR2K3 w - - 0 1", true);
    ASSERT_TRUE(outer && inner && none);
    EXPECT_EQ(outer->castling, inner->castling);
    EXPECT_NE(positionKey(*outer), positionKey(*inner));
    EXPECT_NE(positionKey(*inner), positionKey(*none));
    EXPECT_EQ(outer->pieceKey, inner->pieceKey);

    // Once the right is gone the key is that of the same position read without it.
    MoveList list;
    generateAll(*inner, list);
    for (uint64_t i = 0; i < list.count; i++) {
        const Move m = list.entries[i].move;
        if (fromSquare(m) != 57 || toSquare(m) != 49) continue;  // b1b2
        ASSERT_TRUE(makeMove(*inner, m));
        auto after = newPosition("4k3/8/8/8/8/8/1R6/R3K3 b - - 1 1", true);
        ASSERT_TRUE(after);
        EXPECT_EQ(positionKey(*inner), positionKey(*after));
        return;
    }
    FAIL() << "b1b2 not generated";
}

// The writer gives back what the reader took, in both castling forms.
TEST(Position, FenWriterRoundTrip) {
    const std::pair<const char*, bool> cases[] = {
        {START_FEN, false},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b Kq - 3 17", false},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", false},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
        {"1r2k1rr/ppppppp1/8/8/8/8/PPPPPPP1/RR2K2R w HBg - 0 1", true},
    };
    for (const auto& [fen, chess960] : cases) {
        auto pos = newPosition(fen, chess960);
        ASSERT_TRUE(pos) << fen;
        EXPECT_EQ(positionToFen(*pos), fen);
    }
}

TEST(Position, ShortTextLeavesPositionUnchanged) {
    auto pos = newPosition();
    uint64_t key = positionKey(*pos);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(setFromFen(*pos, "8/8"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid fen 8/8\n");
    EXPECT_EQ(positionKey(*pos), key);
}

// An en-passant square without the pawn that just passed it is dropped, so the key and the
// generators see the same position as without it.
TEST(Position, PhantomEnPassantSquareIsDropped) {
    auto with = newPosition("4k3/8/8/8/8/8/8/4K3 w - e6 0 1");
    auto without = newPosition("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    ASSERT_TRUE(with && without);
    EXPECT_EQ(with->epSquare, NO_SQUARE);
    EXPECT_EQ(positionKey(*with), positionKey(*without));
}

TEST(Position, CompactUndoStackKeepsRepetitionWindow) {
    auto pos = newPosition();
    auto play = [&](const char* from, const char* to) {
        MoveList list;
        generateAll(*pos, list);
        for (uint64_t i = 0; i < list.count; i++) {
            Move m = list.entries[i].move;
            if (squareName(fromSquare(m)) == from && squareName(toSquare(m)) == to) {
                ASSERT_TRUE(makeMove(*pos, m));
                return;
            }
        }
        FAIL() << from << to;
    };
    auto cycle = [&]() {
        play("f3", "g1");
        play("f6", "g8");
        play("g1", "f3");
        play("g8", "f6");
    };
    play("d2", "d4");
    play("d7", "d5");
    play("g1", "f3");
    play("g8", "f6");
    cycle();
    cycle();
    ASSERT_EQ(repetitionCount(*pos), 3);

    // Only the entries before the last pawn move are dropped; the count is unchanged.
    compactUndoStack(*pos, 11);
    EXPECT_EQ(pos->undoCount, 11);
    EXPECT_EQ(repetitionCount(*pos), 3);
    uint64_t key = positionKey(*pos);

    // Past that, the oldest entries go and older repetitions are forgotten.
    compactUndoStack(*pos, 4);
    EXPECT_EQ(pos->undoCount, 4);
    EXPECT_EQ(repetitionCount(*pos), 2);
    EXPECT_EQ(positionKey(*pos), key);
}

}  // namespace
