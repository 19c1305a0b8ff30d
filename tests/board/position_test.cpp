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
