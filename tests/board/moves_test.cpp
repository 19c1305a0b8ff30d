/*
 * Builds small positions from FEN and checks what move generation, legality, make and unmake,
 * exchange values and move parsing do with them. Each test creates its own positions, so nothing
 * carries over from one to the next. Results are set against fixed lists and numbers, or against a
 * second, slower route to the same answer: pseudo-legal moves filtered by makeMove, a position
 * read afresh from FEN, or a plain recursive exchange. Where a move is made, it is taken back and
 * the key, the FEN or chosen fields are compared with those from before. Squares are numbered from
 * a8 = 0 to h1 = 63.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "testutil.h"

namespace {

// Keeps the order of the list, so an equality check on the result fixes the generator's order as
// well as its content.
std::vector<std::string> texts(const MoveList& list) {
    std::vector<std::string> out;
    for (uint64_t i = 0; i < list.count; i++) out.push_back(moveToText(list.entries[i].move));
    return out;
}

// A text that names no legal move is recorded as a failure but does not end the test: MOVE_NONE
// still goes back to the caller. It relies on parseMove, so a fault in parsing can show up in the
// make-move and exchange tests too.
Move findMove(Position& pos, const std::string& text) {
    Move m = parseMove(text, pos);
    EXPECT_NE(m, MOVE_NONE) << text;
    return m;
}

// The order is part of what is tested: pawns before knights, from the h-file to the a-file, with
// the single step ahead of the double one. A generator change that yields the same twenty moves in
// another order fails here.
TEST(MoveGeneration, StartPositionOrder) {
    auto pos = newPosition();
    MoveList list;
    generateAll(*pos, list);
    std::vector<std::string> expected = {"h2h3", "h2h4", "g2g3", "g2g4", "f2f3", "f2f4", "e2e3",
                                         "e2e4", "d2d3", "d2d4", "c2c3", "c2c4", "b2b3", "b2b4",
                                         "a2a3", "a2a4", "g1h3", "g1f3", "b1c3", "b1a3"};
    EXPECT_EQ(texts(list), expected);
    // The list still holds the twenty moves from the call before, so a count of 0 also shows that
    // a generator starts the list afresh instead of appending to it.
    generateTactical(*pos, list);
    EXPECT_EQ(list.count, 0u);
}

TEST(MoveGeneration, PromotionsInOrder) {
    auto pos = newPosition("1k6/4P3/8/8/8/8/8/K7 w - - 0 1");
    MoveList list;
    generateAll(*pos, list);
    std::vector<std::string> all = texts(list);
    // Stops the test before begin() + 4 could run past the end of a list that came out too short.
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 4),
              (std::vector<std::string>{"e7e8q", "e7e8r", "e7e8b", "e7e8n"}));
    generateTactical(*pos, list);
    // Only the queen promotion counts as tactical; the rook, bishop and knight promotions come
    // from generateAll alone. A search that looks at tactical moves only will therefore not see an
    // underpromotion from this generator.
    EXPECT_EQ(texts(list), std::vector<std::string>{"e7e8q"});
}

// Castling is withheld by generateAll itself rather than left for makeMove to refuse. The bishop
// on c4 reaches f1 through d3 and e2, which bars the king side only; a knight on b1 bars the queen
// side only, because the rook has to cross that square; a rook on e2 gives check and bars both.
TEST(MoveGeneration, Castling) {
    struct Case {
        const char* fen;
        std::vector<std::string> castles;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1g1", "e1c1"}},
        {"r3k2r/8/8/8/2b5/8/8/R3K2R w KQkq - 0 1", {"e1c1"}},     // f1 attacked
        {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", {"e1g1"}},      // b1 occupied
        {"r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq - 0 1", {}},           // in check
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"e8g8", "e8c8"}},
    };
    for (const Case& c : cases) {
        auto pos = newPosition(c.fen);
        ASSERT_TRUE(pos) << c.fen;
        MoveList list;
        generateAll(*pos, list);
        // Filled in list order, so comparing it with the expected pair also checks which wing is
        // generated first. Whole move codes are matched, and these carry the moving piece, so
        // another piece going from e1 to g1 would not be taken for castling.
        std::vector<std::string> found;
        for (uint64_t i = 0; i < list.count; i++)
            for (Move cm : CastlingMoves)
                if (list.entries[i].move == cm) found.push_back(moveToText(cm));
        EXPECT_EQ(found, c.castles) << c.fen;
        if (!c.castles.empty()) {
            // Castling moves come last, king side first.
            EXPECT_EQ(texts(list).back(), c.castles.back()) << c.fen;
        }
    }
}

// The list is examined as generated, with no makeMove filter. Leaving out e1e2 is thus the
// generator's own work: e2 lies between the king and the rook on e8 and is still attacked, while
// d1 and f1 are off the file.
TEST(MoveGeneration, EvasionsFromRookCheck) {
    auto pos = newPosition("4r1k1/8/8/8/8/8/3B4/R3K3 w - - 0 1");
    MoveList list;
    generateEvasions(*pos, list);
    std::vector<std::string> moves = texts(list);
    auto has = [&](const char* m) { return std::find(moves.begin(), moves.end(), m) != moves.end(); };
    EXPECT_TRUE(has("d2e3"));  // interposition
    EXPECT_TRUE(has("e1f1"));
    EXPECT_TRUE(has("e1d1"));
    EXPECT_FALSE(has("e1e2"));  // stays on the checking line
    EXPECT_FALSE(has("a1a2"));  // does not meet the check
}

TEST(MoveGeneration, EnPassantInEveryGenerator) {
    // Black just played d7d5; White is in check from a knight as well.
    auto pos = newPosition("4k3/8/8/3pP3/8/5n2/8/4K3 w - d6 0 2");
    ASSERT_TRUE(pos);
    // Taking on d6 does nothing about the knight on f3, so e5d6 is not legal here, yet
    // generateEvasions is expected to list it too. En passant is offered without testing whether
    // it meets the check, so a caller must still pass evasions through makeMove or a legality
    // test.
    for (auto gen : {generateAll, generateTactical, generateEvasions}) {
        MoveList list;
        gen(*pos, list);
        std::vector<std::string> moves = texts(list);
        EXPECT_NE(std::find(moves.begin(), moves.end(), "e5d6"), moves.end());
    }
}

// Generated moves must agree exactly with the legal moves every generator implies.
TEST(MoveGeneration, EvasionsAreExactlyTheLegalMoves) {
    const char* fens[] = {
        "4r1k1/8/8/8/8/8/3B4/R3K3 w - - 0 1",
        "rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3",
        "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
        "r3k2r/p1pp1pb1/bn2Qnp1/2qPN3/1p2P3/2N5/PPPBBPPP/R3K2R b KQkq - 3 2",
        "4k3/8/8/8/8/5n2/8/R3K2R w KQ - 0 1",  // a knight check with both castling rights
    };
    for (const char* fen : fens) {
        auto pos = newPosition(fen);
        ASSERT_TRUE(pos) << fen;
        // Both generators are meant to agree only for a side in check, so a FEN without a check
        // would make the comparison below meaningless.
        ASSERT_TRUE(inCheck(*pos)) << "not an evasion case: " << fen;
        // Runs one generator and keeps the moves makeMove accepts. Only an accepted move is taken
        // back, since a refused one has already left the position as it was; a second unmakeMove
        // would undo something else.
        auto legal = [&](void (*gen)(const Position&, MoveList&)) {
            MoveList list;
            gen(*pos, list);
            std::vector<Move> out;
            for (uint64_t i = 0; i < list.count; i++)
                if (makeMove(*pos, list.entries[i].move)) {
                    unmakeMove(*pos);
                    out.push_back(list.entries[i].move);
                }
            // The two generators need not list moves in the same order, so the codes are sorted
            // first. Duplicates are kept, and a move listed twice by one generator would still
            // make the vectors differ.
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(legal(generateEvasions), legal(generateAll)) << fen;
    }
}

// generateLegal gives exactly the moves perft counts at depth 1 (counts from an independent
// engine's perft), in the generator's order, and leaves the position as it was.
TEST(LegalMoves, CountsAndOrder) {
    struct Case {
        const char* fen;
        bool chess960;
        uint64_t count;
    };
    // Small counts can be checked by hand. With the king on a5 and a queen on h5, taking en
    // passant would clear both d5 and e5 from the rank, so only d5d6 and five king steps remain:
    // 6. In the first Chess960 row the rook has 7 moves up the h-file, the king 4 steps and
    // castling adds 1: 12.
    const Case cases[] = {
        {START_FEN, false, 20},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false, 48},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false, 14},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", false, 6},  // in check
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", false, 44},
        {"4k3/4r3/1q5b/8/3NBQ2/r2RKN1q/8/8 w - - 0 1", false, 8},  // pins on every line
        {"r3k3/8/8/q2RK1Nr/3B4/8/1b6/8 w - - 0 1", false, 11},      // pinned pieces along their pins
        {"8/8/8/K2Pp2q/8/8/8/7k w - e6 0 1", false, 6},             // en passant would bare the rank
        {"4k3/8/8/2KPp2r/8/8/8/8 w - e6 0 1", false, 7},
        {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", false, 9},            // en passant takes the checker
        {"4k3/8/8/8/1b6/3n4/8/4K3 w - - 0 1", false, 3},            // double check
        {"4k3/8/8/8/8/5n2/8/R3K2R w KQ - 0 1", false, 4},           // knight check, both rights
        {"r3k2r/8/8/8/2b5/8/8/R3K2R w KQkq - 0 1", false, 23},      // castling through check
        {"R6k/6pp/8/8/8/8/8/K7 b - - 0 1", false, 0},               // mate
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false, 0},               // stalemate
        {"1r2k3/8/8/8/8/8/8/6KR w H - 0 1", true, 12},              // the king already on g1
        {"4k3/8/8/8/8/8/8/4KR2 w F - 0 1", true, 14},               // the rook already on f1
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", true, 13},               // king and rook swap
        {"2rk4/8/8/8/8/8/8/4K3 b c - 0 1", true, 14},
        {"4k3/8/8/8/8/8/8/rR2K3 w B - 0 1", true, 8},               // the rook shielded c1
        {"4k3/8/8/8/8/8/3b4/1K5R w H - 0 1", true, 16},             // the king would cross e1
        {"4k3/8/8/8/8/n7/8/R4K2 w A - 0 1", true, 12},              // only the rook crosses b1
        {"rk2r3/8/8/8/8/8/7K/8 b ea - 0 1", true, 25},
        {"2r1kr2/8/8/8/8/8/8/1R3KR1 w GBfc - 0 1", true, 3},        // in check, rights held
        {"qrkbnrbn/pppppppp/8/8/8/8/PPPPPPPP/QRKBNRBN w FBfb - 0 1", true, 19},
    };
    for (const Case& c : cases) {
        auto pos = newPosition(c.fen, c.chess960);
        ASSERT_TRUE(pos) << c.fen;
        const std::string fen = positionToFen(*pos);
        const uint64_t key = positionKey(*pos);
        MoveList legal;
        generateLegal(*pos, legal);
        EXPECT_EQ(legal.count, c.count) << c.fen;
        EXPECT_EQ(positionToFen(*pos), fen);
        EXPECT_EQ(positionKey(*pos), key);
        // Generating legal moves must leave no entry behind on the undo stack, even if moves are
        // tried on the way.
        EXPECT_EQ(pos->undoCount, 0);

        // The second route to the same list: take the pseudo-legal moves and let makeMove decide.
        // Since neither list is sorted, generateLegal has to keep the order of generatePseudoLegal
        // as well as its legal moves.
        MoveList tried;
        generatePseudoLegal(*pos, tried);
        std::vector<std::string> kept;
        for (uint64_t i = 0; i < tried.count; i++)
            if (makeMove(*pos, tried.entries[i].move)) {
                unmakeMove(*pos);
                kept.push_back(moveToText(tried.entries[i].move));
            }
        EXPECT_EQ(texts(legal), kept) << c.fen;
    }
}

// The code a generator would give the move the text names, whether or not it is legal: a
// capture takes what stands on the target (the pawn beside it, en passant), and a king onto
// its own rook is Chess960 castling.
Move moveCode(const Position& pos, const std::string& text) {
    // Reads a file letter and a rank digit at the given offset. For "e2" that is 4 + 8 * 6 = 52,
    // for "e4" 4 + 8 * 4 = 36; the ranks count downwards because square 0 is a8.
    const auto square = [&](size_t at) { return (text[at] - 'a') + 8 * ('8' - text[at + 1]); };
    const Square from = square(0), to = square(2);
    const int piece = pos.board[from];
    int captured = pos.board[to];
    // When the king is written as moving onto its own rook, as in e1h1, the target holds a
    // friendly piece. That is castling and not a capture, so the code must carry no captured
    // piece.
    if (captured && colorOf(captured) == colorOf(piece)) captured = NO_PIECE;
    // The en-passant square itself is empty, so the board lookup gave no victim. The code has to
    // name the enemy pawn all the same, or it would not equal the one the generator makes.
    if (typeOf(piece) == PAWN && to == pos.epSquare) captured = PAWN | (colorOf(piece) ^ 1);
    const int promotion = text.size() > 4 ? pieceFromLetter(text[4]) : 0;
    // The promotion letter is lower case for both sides, so only its type is used and the mover's
    // colour is put in. Without that, a White pawn could be given a piece of the wrong colour.
    return makeMoveCode(from, to, promotion ? typeOf(promotion) | colorOf(piece) : 0, captured, piece);
}

TEST(LegalMoves, IsLegal) {
    struct Case {
        const char* what;
        const char* fen;
        bool chess960;
        const char* move;
        bool legal;
    };
    // The codes come from moveCode because parseMove answers MOVE_NONE for an illegal move and
    // would leave nothing to ask about. Rows often come in pairs that differ in one thing: e1g1
    // and e1h1 on the same board swap verdicts with the Chess960 flag. In "the rook shielded c1",
    // castling takes the b1 rook to d1, which opens the line from a1 to the king's landing square.
    const Case cases[] = {
        {"a pawn's double step", START_FEN, false, "e2e4", true},
        {"a knight", START_FEN, false, "g1f3", true},
        {"no piece goes so", START_FEN, false, "e2e5", false},
        {"the other side's move", START_FEN, false, "e7e5", false},
        {"a pinned knight", "4r1k1/8/8/8/4N3/8/8/4K3 w - - 0 1", false, "e4f6", false},
        {"the king beside the pin", "4r1k1/8/8/8/4N3/8/8/4K3 w - - 0 1", false, "e1d1", true},
        {"the king onto a rook's rank", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", false, "e1e2", false},
        {"the king takes the rook", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", false, "e1d2", true},
        {"castling through an attacked f1", "r3k2r/8/8/8/2b5/8/8/R3K2R w KQkq - 0 1", false, "e1g1", false},
        {"castling on the other wing", "r3k2r/8/8/8/2b5/8/8/R3K2R w KQkq - 0 1", false, "e1c1", true},
        {"castling out of check", "r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq - 0 1", false, "e1c1", false},
        {"castling without the right", "r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", false, "e1g1", false},
        {"the king takes its rook, standard rules", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1h1", false},
        {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", false, "e5d6", true},
        {"en passant bares the rank", "8/8/8/K2Pp2q/8/8/8/7k w - e6 0 1", false, "d5e6", false},
        {"the pawn beside it steps on", "8/8/8/K2Pp2q/8/8/8/7k w - e6 0 1", false, "d5d6", true},
        {"en passant takes the checker", "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", false, "e4d3", true},
        {"a pawn step that leaves the check", "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", false, "e4e3", false},
        {"double check, the king steps aside", "4k3/8/8/8/1b6/3n4/8/4K3 w - - 0 1", false, "e1e2", true},
        {"double check, along the diagonal", "4k3/8/8/8/1b6/3n4/8/4K3 w - - 0 1", false, "e1d2", false},
        {"a promotion to a knight", "1k6/4P3/8/8/8/8/8/K7 w - - 0 1", false, "e7e8n", true},
        {"the king already on g1", "1r2k3/8/8/8/8/8/8/6KR w H - 0 1", true, "g1h1", true},
        {"the rook already on f1", "4k3/8/8/8/8/8/8/4KR2 w F - 0 1", true, "e1f1", true},
        {"the rook shielded c1", "4k3/8/8/8/8/8/8/rR2K3 w B - 0 1", true, "e1b1", false},
        {"the king would cross e1", "4k3/8/8/8/8/8/3b4/1K5R w H - 0 1", true, "b1h1", false},
        {"only the rook crosses b1", "4k3/8/8/8/8/n7/8/R4K2 w A - 0 1", true, "f1a1", true},
        {"standard squares, Chess960 rules", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, "e1h1", true},
        {"the two-file step, Chess960 rules", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, "e1g1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto pos = newPosition(c.fen, c.chess960);
        ASSERT_TRUE(pos);
        const uint64_t key = positionKey(*pos);
        EXPECT_EQ(isLegal(*pos, moveCode(*pos, c.move)), c.legal) << c.move;
        EXPECT_EQ(positionKey(*pos), key);
        EXPECT_EQ(pos->undoCount, 0);
    }
    // MOVE_NONE is what a failed parse returns, so it can reach isLegal and has to be refused like
    // any other move that cannot be played.
    EXPECT_FALSE(isLegal(*newPosition(), MOVE_NONE));
}

// The rights are numbered 2 * colour + wing wherever a table has one entry per right: the FEN's
// letters, the standard castling moves, the rooks and the squares castling lands on agree.
TEST(Castling, OneOrderForTheRights) {
    struct Case {
        char letter;
        int color, wing;
        const char *move, *rook, *kingTo, *rookTo;
    };
    const Case cases[] = {
        {'K', WHITE, KING_SIDE, "e1g1", "h1", "g1", "f1"},
        {'Q', WHITE, QUEEN_SIDE, "e1c1", "a1", "c1", "d1"},
        {'k', BLACK, KING_SIDE, "e8g8", "h8", "g8", "f8"},
        {'q', BLACK, QUEEN_SIDE, "e8c8", "a8", "c8", "d8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        const int right = castlingRight(c.color, c.wing);
        EXPECT_EQ(colorOfRight(right), c.color);
        EXPECT_EQ(wingOfRight(right), c.wing);
        // All four rooks stand on their corners but the FEN grants a single right, so the castling
        // field must equal exactly that right's bit. Swapping two entries in any of the tables
        // checked below would pair the letter with the wrong move, rook or landing square.
        auto pos = newPosition(std::string("r3k2r/8/8/8/8/8/8/R3K2R ") + (c.color == WHITE ? "w " : "b ") + c.letter +
                               " - 0 1");
        ASSERT_TRUE(pos);
        EXPECT_EQ(pos->castling, CastlingRightBits[right]);
        EXPECT_EQ(moveToText(CastlingMoves[right]), c.move);
        EXPECT_EQ(pos->castle.moves[right], CastlingMoves[right]);
        EXPECT_EQ(squareName(pos->castle.rookFrom[right]), c.rook);
        EXPECT_EQ(squareName(CastlingLandings[right].king), c.kingTo);
        EXPECT_EQ(squareName(CastlingLandings[right].rook), c.rookTo);
        // The way back: from the move code to the number of the right, which must undo the lookup
        // in CastlingMoves.
        EXPECT_EQ(castlingRightOf(CastlingMoves[right]), right);
        MoveList legal;
        generateLegal(*pos, legal);
        EXPECT_EQ(texts(legal).back(), c.move);  // castling comes last
    }
}

// Every castling move puts the king and the rook on the right's landing squares, from the
// standard squares and from Chess960 ones, the king or the rook already there included.
TEST(Castling, LandingSquares) {
    const std::pair<const char*, bool> cases[] = {
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", false},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", false},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", true},
        {"rk2r3/pppppppp/8/8/8/8/PPPPPPPP/RK2R3 w EAea - 0 1", true},
        {"rk2r3/pppppppp/8/8/8/8/PPPPPPPP/RK2R3 b EAea - 0 1", true},
        {"2r1k1r1/pppppppp/8/8/8/8/PPPPPPPP/2R1K1R1 w GCgc - 0 1", true},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4KR2 w F - 0 1", true},   // the rook on f1 already
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/3RK3 w D - 0 1", true},   // the rook on d1 already
        {"r5kr/pppppppp/8/8/8/8/PPPPPPPP/4K3 b ha - 0 1", true},  // the king on g8 already
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/1RK5 w B - 0 1", true},   // the king on c1 already
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/1KR5 w C - 0 1", true},   // king and rook swap
    };
    for (const auto& [fen, chess960] : cases) {
        auto pos = newPosition(fen, chess960);
        ASSERT_TRUE(pos) << fen;
        const int us = pos->sideToMove;
        // If the rights in a FEN were not taken up, the loop below would skip both wings and the
        // row would pass without testing anything.
        ASSERT_NE(pos->castling, 0) << fen;
        for (int wing : {KING_SIDE, QUEEN_SIDE}) {
            const int right = castlingRight(us, wing);
            if (!(pos->castling & CastlingRightBits[right])) continue;
            const Move m = pos->castle.moves[right];
            SCOPED_TRACE(std::string(fen) + " " + moveToText(m));
            ASSERT_TRUE(isLegal(*pos, m));
            // Counted before the move because king and rook may start on each other's landing
            // square or already stand on their own. With the rook on f1 already, clearing its old
            // square after placing it would lose it; the counts also catch a rook or king left
            // behind as a second copy.
            const int rooks = popcount(pos->pieces[ROOK | us]), pieces = popcount(pos->occupied[us]);
            ASSERT_TRUE(makeMove(*pos, m));
            const CastlingLanding to = CastlingLandings[right];
            EXPECT_EQ(pos->board[to.king], KING | us);
            EXPECT_EQ(pos->board[to.rook], ROOK | us);
            EXPECT_EQ(pos->kingSquare[us], to.king);
            EXPECT_EQ(popcount(pos->pieces[ROOK | us]), rooks);
            EXPECT_EQ(popcount(pos->occupied[us]), pieces);
            unmakeMove(*pos);
        }
    }
}

// A move is castling when it is the king move of a right still held. In Chess960 a king beside
// the square its rook has left steps there with the castling move's code, and that is no
// castling: the king lands on c1 and no rook comes.
TEST(Castling, OnlyARightHeldCastles) {
    // The right belongs to the rook on c1, to the right of the king, so it is a king-side one:
    // castling is written b1c1 but would land the king on g1 and the rook on f1. The code alone
    // therefore cannot say what the move does; the rights in the position decide.
    auto pos = newPosition("4k3/8/8/8/8/8/8/1KR5 w C - 0 1", true);
    ASSERT_TRUE(pos);
    const Move kingStep = pos->castle.moves[castlingRight(WHITE, KING_SIDE)];
    EXPECT_EQ(moveToText(kingStep), "b1c1");
    EXPECT_TRUE(isCastling(*pos, kingStep));
    EXPECT_FALSE(isCastling(*pos, moveCode(*pos, "c1c2")));
    EXPECT_FALSE(isCastling(*pos, MOVE_NONE));

    // Moving the rook gives up the right and empties c1, and Black's king move hands the turn
    // back. The same code b1c1 is now an ordinary king step.
    ASSERT_TRUE(makeMove(*pos, parseMove("c1c2", *pos)));
    ASSERT_TRUE(makeMove(*pos, parseMove("e8d8", *pos)));
    EXPECT_FALSE(isCastling(*pos, kingStep));
    ASSERT_EQ(parseMove("b1c1", *pos), kingStep);
    EXPECT_EQ(moveToSan(*pos, kingStep, MoveList{}), "Kc1");
    const std::string before = positionToFen(*pos);
    ASSERT_TRUE(makeMove(*pos, kingStep));
    // Three moves without a capture or pawn move give the counter 3, and Black's one move has
    // brought the move number to 2. Had the step been played as castling, the king would stand on
    // g1 instead of c1.
    EXPECT_EQ(positionToFen(*pos), "3k4/8/8/8/8/8/2R5/2K5 b - - 3 2");
    unmakeMove(*pos);
    EXPECT_EQ(positionToFen(*pos), before);

    // The standard two-file step castles only while the right is held.
    auto standard = newPosition("r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1");
    ASSERT_TRUE(standard);
    EXPECT_FALSE(isCastling(*standard, CastlingMoves[castlingRight(WHITE, KING_SIDE)]));
    EXPECT_TRUE(isCastling(*standard, CastlingMoves[castlingRight(WHITE, QUEEN_SIDE)]));
    EXPECT_FALSE(isCastling(*standard, moveCode(*standard, "e1f1")));
}

TEST(MakeMove, DoublePushAndRestore) {
    auto pos = newPosition();
    // Copied before the move, so that the board, key and en-passant square can be compared with it
    // after unmakeMove.
    auto saved = std::make_unique<Position>(*pos);
    const Position& before = *saved;
    Move m = findMove(*pos, "e2e4");
    ASSERT_TRUE(makeMove(*pos, m));
    // The square is recorded after the double step even though no Black pawn stands ready to take
    // on e3.
    EXPECT_EQ(squareName(pos->epSquare), "e3");
    EXPECT_EQ(pos->fifty, 0);
    EXPECT_EQ(pos->gamePly, 1);
    EXPECT_EQ(pos->sideToMove, BLACK);
    EXPECT_EQ(pos->undoCount, 1);
    // A literal rather than a computed value: a change in how keys are generated or combined fails
    // here, although the comparisons after unmakeMove would still pass.
    EXPECT_EQ(pos->undoStack[0].key, 0x7B356A3C51F92407ULL);
    unmakeMove(*pos);
    EXPECT_EQ(std::memcmp(pos->board, before.board, 64), 0);
    EXPECT_EQ(positionKey(*pos), positionKey(before));
    EXPECT_EQ(pos->epSquare, before.epSquare);
    EXPECT_EQ(pos->undoCount, 0);
}

// Four knight moves bring back the start position. The count includes the present occurrence, so
// one cycle gives 2 and the second gives 3.
TEST(MakeMove, RepetitionCount) {
    auto pos = newPosition();
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (const char* t : cycle) ASSERT_TRUE(makeMove(*pos, findMove(*pos, t)));
    EXPECT_EQ(repetitionCount(*pos), 2);
    for (const char* t : cycle) ASSERT_TRUE(makeMove(*pos, findMove(*pos, t)));
    EXPECT_EQ(repetitionCount(*pos), 3);
    makeNullMove(*pos);
    EXPECT_EQ(repetitionCount(*pos), 1);  // never looks behind a null move
}

// Repetition detection and undo compaction stop at null moves, captures and pawn moves of
// either colour, and at nothing else.
TEST(MakeMove, IrreversibleMoves) {
    // The codes are written out as from, to, promotion, captured, piece: 52 to 36 is e2e4, and 62
    // to 45 is g1f3, once with a capture and once without. Castling and king moves count as
    // reversible although they can give up rights; the castling rights are part of the key, so
    // positions before and after such a loss do not match.
    const std::pair<Move, bool> cases[] = {
        {MOVE_NONE, true},
        {makeMoveCode(52, 36, 0, 0, PAWN | WHITE), true},
        {makeMoveCode(12, 20, 0, 0, PAWN | BLACK), true},
        {makeMoveCode(8, 0, QUEEN | WHITE, 0, PAWN | WHITE), true},
        {makeMoveCode(62, 45, 0, PAWN | BLACK, KNIGHT | WHITE), true},
        {makeMoveCode(62, 45, 0, 0, KNIGHT | WHITE), false},
        {makeMoveCode(6, 21, 0, 0, KNIGHT | BLACK), false},
        {CastlingMoves[castlingRight(WHITE, KING_SIDE)], false},
        {makeMoveCode(4, 12, 0, 0, KING | BLACK), false},
    };
    for (const auto& [m, irreversible] : cases) EXPECT_EQ(isIrreversible(m), irreversible) << moveToText(m);
}

TEST(MakeMove, IllegalMoveLeavesPositionUnchanged) {
    // The knight on e4 is pinned to its king by the rook on e8.
    auto pos = newPosition("4r1k1/8/8/8/4N3/8/8/4K3 w - - 0 1");
    MoveList list;
    // The knight can never stay on the e-file, so each of its moves exposes the king and makeMove
    // must return false. By then it has to have undone its own changes, because callers do not
    // call unmakeMove after a refusal.
    generateAll(*pos, list);
    uint64_t key = positionKey(*pos);
    for (uint64_t i = 0; i < list.count; i++) {
        Move m = list.entries[i].move;
        if (fromSquare(m) != 36) continue;
        EXPECT_FALSE(makeMove(*pos, m));
        EXPECT_EQ(pos->undoCount, 0);
        EXPECT_EQ(positionKey(*pos), key);
        EXPECT_EQ(pos->board[36], KNIGHT | WHITE);
    }
}

TEST(MakeMove, CastlingRightsAndRooks) {
    auto pos = newPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_TRUE(makeMove(*pos, CastlingMoves[castlingRight(WHITE, KING_SIDE)]));
    EXPECT_EQ(pos->board[61], ROOK | WHITE);
    EXPECT_EQ(pos->board[63], NO_PIECE);
    EXPECT_EQ(pos->castling, CASTLE_BK | CASTLE_BQ);
    unmakeMove(*pos);
    EXPECT_EQ(pos->board[63], ROOK | WHITE);
    EXPECT_EQ(pos->castling, 51);

    ASSERT_TRUE(makeMove(*pos, findMove(*pos, "h1h2")));
    EXPECT_EQ(pos->castling, CASTLE_WQ | CASTLE_BK | CASTLE_BQ);
    unmakeMove(*pos);
    // One move ends two rights: the rook leaves a1, which costs White the queen side, and it takes
    // the rook on a8, which costs Black the same wing. Both king-side rights stay.
    ASSERT_TRUE(makeMove(*pos, findMove(*pos, "a1a8")));
    EXPECT_EQ(pos->castling, CASTLE_WK | CASTLE_BK);  // the capture on a8 clears Black's queen side
}

// Chess960 castling, written as the king taking its own rook. A legal one is made and its
// result compared with the FEN read afresh, keys included; an illegal one is not generated.
TEST(MakeMove, Chess960Castling) {
    struct Case {
        const char* what;
        const char* fen;
        const char* move;
        const char* after;  // nullptr: the move is not legal
    };
    // In the swap row the king goes from f1 to g1 and the rook from g1 to f1, each onto the
    // other's square. In "king passes the rook" the king goes from b8 to g8 and the rook from e8
    // to f8, while the a8 rook stays put. The last two rows show that a right ends only when its
    // own rook is taken: capturing on a1 leaves the right of the b1 rook alone.
    const Case cases[] = {
        {"king does not move", "1r2k3/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", "1r2k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
        {"rook does not move", "4k3/8/8/8/8/8/8/4KR2 w F - 0 1", "e1f1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
        {"king and rook swap", "4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 1"},
        {"king and rook swap, Black's queen side", "2rk4/8/8/8/8/8/8/4K3 b c - 0 1", "d8c8",
         "2kr4/8/8/8/8/8/8/4K3 w - - 1 2"},
        {"rook lands where the king stood", "4k3/8/8/8/8/8/8/R2K4 w A - 0 1", "d1a1", "4k3/8/8/8/8/8/8/2KR4 b - - 1 1"},
        {"king passes the rook", "rk2r3/8/8/8/8/8/7K/8 b ea - 0 1", "b8e8", "r4rk1/8/8/8/8/8/7K/8 w - - 1 2"},
        {"only the rook crosses an attacked square", "4k3/8/8/8/8/n7/8/R4K2 w A - 0 1", "f1a1",
         "4k3/8/8/8/8/n7/8/2KR4 b - - 1 1"},
        {"king crosses an attacked square", "4k3/8/8/8/8/8/3b4/1K5R w H - 0 1", "b1h1", nullptr},
        {"the rook shielded the king's square", "4k3/8/8/8/8/8/8/rR2K3 w B - 0 1", "e1b1", nullptr},
        {"in check", "3k4/8/8/8/8/8/8/R2Kr3 w A - 0 1", "d1a1", nullptr},
        {"a piece on the rook's square", "4k3/8/8/8/8/8/8/5BKR w H - 0 1", "g1h1", nullptr},
        {"a piece on the king's way", "4k3/8/8/8/8/8/8/1K3N1R w H - 0 1", "b1h1", nullptr},
        {"standard squares", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", "r3k2r/8/8/8/8/8/8/R4RK1 b ha - 1 1"},
        {"the rook's square attacked", "4k2r/8/8/8/8/8/8/4K2R w H - 0 1", "e1h1", "4k2r/8/8/8/8/8/8/5RK1 b - - 1 1"},
        {"standard squares, king's step", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", nullptr},
        {"castling rook captured", "4k3/8/8/8/4b3/8/8/1R2K2R b BH - 0 1", "e4b1", "4k3/8/8/8/8/8/8/1b2K2R w H - 0 2"},
        {"another rook captured", "4k3/8/8/8/8/1n6/8/RR2K3 b B - 0 1", "b3a1", "4k3/8/8/8/8/8/8/nR2K3 w B - 0 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto pos = newPosition(c.fen, true);
        ASSERT_TRUE(pos);
        const Move m = parseMove(c.move, *pos);
        if (!c.after) {
            EXPECT_EQ(m, MOVE_NONE);
            continue;
        }
        ASSERT_NE(m, MOVE_NONE);
        const uint64_t key = positionKey(*pos);
        // This is enough to tell castling apart because the other legal moves in the table are a
        // bishop's and a knight's. A plain king step added as a row would be held to the castling
        // checks below.
        const bool castles = typeOf(pieceOf(m)) == KING;
        if (castles) {
            MoveList list;
            generateLegal(*pos, list);
            // The target is the rook's square, so its side of the king gives the wing: f1g1 is O-O
            // and d1a1 is O-O-O, however far the king travels.
            const std::string san = toSquare(m) > fromSquare(m) ? "O-O" : "O-O-O";
            EXPECT_EQ(moveToSan(*pos, m, list), san);
            EXPECT_EQ(parseMove(san, *pos), m);
            // The king lands on a safe square, whatever attacks the rook's.
            EXPECT_EQ(see(*pos, m), 0);
        }
        ASSERT_TRUE(makeMove(*pos, m));
        EXPECT_EQ(positionToFen(*pos), c.after);
        // Making a move updates the keys, the piece-square sums and the king squares step by step,
        // while reading a FEN builds them anew. Any difference is an update that was missed or
        // applied twice, which a make and unmake round trip could hide.
        auto fresh = newPosition(c.after, true);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(positionKey(*pos), positionKey(*fresh));
        EXPECT_EQ(pos->pieceKey, fresh->pieceKey);
        EXPECT_EQ(pos->psqMid, fresh->psqMid);
        EXPECT_EQ(pos->psqEnd, fresh->psqEnd);
        EXPECT_EQ(pos->kingSquare[0], fresh->kingSquare[0]);
        EXPECT_EQ(pos->kingSquare[1], fresh->kingSquare[1]);
        unmakeMove(*pos);
        // Compared with the FEN read and written again, not with the table's text, since the same
        // rights can be spelled in two ways: the row that starts with KQkq writes Black's
        // remaining rights as "ha".
        EXPECT_EQ(positionToFen(*pos), positionToFen(*newPosition(c.fen, true)));
        EXPECT_EQ(positionKey(*pos), key);
    }
}

TEST(MakeMove, EnPassantAndPromotionCapture) {
    auto pos = newPosition("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2");
    ASSERT_TRUE(makeMove(*pos, findMove(*pos, "e5d6")));
    EXPECT_EQ(pos->board[27], NO_PIECE);  // d5 emptied
    EXPECT_EQ(pos->board[19], PAWN | WHITE);
    unmakeMove(*pos);
    EXPECT_EQ(pos->board[27], PAWN | BLACK);
    EXPECT_EQ(pos->board[19], NO_PIECE);

    pos = newPosition("1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    ASSERT_TRUE(makeMove(*pos, findMove(*pos, "a7b8q")));
    // The material sum leaves pawns out. White's a7 pawn counts 0 before the move, the new queen
    // counts 10, and the captured rook takes Black from 5 to 0; unmakeMove has to bring back both
    // sums.
    EXPECT_EQ(pos->material[WHITE], 10);
    EXPECT_EQ(pos->material[BLACK], 0);
    EXPECT_EQ(pos->pieceCount[PAWN | WHITE], 0);
    unmakeMove(*pos);
    EXPECT_EQ(pos->material[WHITE], 0);
    EXPECT_EQ(pos->material[BLACK], 5);
    EXPECT_EQ(pos->board[1], ROOK | BLACK);
}

TEST(MakeMove, NullMove) {
    auto pos = newPosition("4k3/8/8/8/4p3/8/3P4/4K3 w - - 3 1");
    ASSERT_TRUE(makeMove(*pos, findMove(*pos, "d2d4")));
    uint64_t key = positionKey(*pos);
    int fifty = pos->fifty;
    makeNullMove(*pos);
    EXPECT_EQ(pos->epSquare, NO_SQUARE);
    EXPECT_EQ(pos->fifty, fifty);
    EXPECT_EQ(pos->sideToMove, WHITE);
    // Spells out what passing changes in the key: the two side keys trade places, and the
    // en-passant key of d3, square 43, gives way to the entry for no square at index 64. Pieces
    // and castling rights contribute the same as before.
    EXPECT_EQ(positionKey(*pos), key ^ SideKeys[0] ^ SideKeys[1] ^ EnPassantKeys[43] ^ EnPassantKeys[64]);
    unmakeNullMove(*pos);
    EXPECT_EQ(positionKey(*pos), key);
}

TEST(Exchange, SeeValues) {
    struct Case {
        const char* fen;
        const char* move;
        int value;
    };
    // Each value is the mover's balance once both sides have taken as far as it pays. Pawn takes
    // knight is 310 - 100 = 210. Queen takes a pawn and is retaken: 100 - 1000 = -900, and a rook
    // behind her wins back 500 for -400. In the last row the bishop behind the queen does the
    // same: 310 - 1000 + 330 = -360.
    const Case cases[] = {
        {"4k3/8/4p3/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 210},   // pawn takes knight defended by a pawn
        {"4k3/8/4p3/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", -900},  // queen takes pawn defended by a pawn
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "g1f3", 0},
        {"4k3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 100},     // battery: nothing defends
        {"3rk3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 100},    // rook takes, rook retakes, rook retakes
        {"4k3/8/8/3q4/4K3/8/8/8 w - - 0 1", "e4d5", 1000},      // king takes an undefended queen
        {"3rk3/8/8/3p4/8/8/3Q4/3RK3 w - - 0 1", "d2d5", -400},   // the rook behind the queen retakes
        {"7k/8/2b5/3n4/4Q3/5B2/8/4K3 w - - 0 1", "e4d5", -360}, // the bishop behind the queen retakes
    };
    for (const Case& c : cases) {
        auto pos = newPosition(c.fen);
        ASSERT_TRUE(pos) << c.fen;
        EXPECT_EQ(see(*pos, findMove(*pos, c.move)), c.value) << c.fen << " " << c.move;
    }
}

// The exchange rule written the plain way: recompute every attacker at each step and pick the
// least valuable by scanning. see must agree with it on every capture it is asked about.
int referenceExchange(const Position& pos, Square t, int side, int stand, int onTarget, Bitboard occ) {
    // `stand` is the balance of `side` if it stops here, `onTarget` the value of the piece it
    // could take. Masking with `occ` drops pieces already used up, and because slider attacks are
    // recomputed from the thinner `occ`, a rook or queen behind a used piece comes into play by
    // itself. Pins are not looked at.
    Bitboard attackers = ((rookAttacks(t, occ) & (pos.pieces[ROOK | side] | pos.pieces[QUEEN | side])) |
                          (bishopAttacks(t, occ) & (pos.pieces[BISHOP | side] | pos.pieces[QUEEN | side])) |
                          (PawnAttacks[t][side ^ 1] & pos.pieces[PAWN | side]) |
                          (KingAttacks[t] & pos.pieces[KING | side]) | (KnightAttacks[t] & pos.pieces[KNIGHT | side])) &
                         occ;
    if (!attackers) return stand;
    // The start has to lie above every piece value, the king's included. If a lone attacker did
    // not beat it, `from` would stay NO_SQUARE and be used as an index into SquareBB.
    int best = 20001;
    Square from = NO_SQUARE;
    while (attackers) {
        Square s = popSquare(attackers);
        if (PieceValues[pos.board[s]] < best) {
            best = PieceValues[pos.board[s]];
            from = s;
        }
    }
    // The capture adds `onTarget`, and the sign flips because the other side is now to decide. For
    // the pawn that takes a defended knight, Black starts from -310; retaking the pawn gives White
    // -(-310 + 100) = 210 with no attacker left, so the reply is -210. That beats stopping at
    // -310, and the exchange is worth 210 to White.
    int reply = -referenceExchange(pos, t, side ^ 1, -(stand + onTarget), best, occ ^ SquareBB[from]);
    // Nobody is forced to go on capturing, so a side takes the better of stopping and continuing.
    return std::max(stand, reply);
}

int referenceSee(const Position& pos, Move m) {
    int gain = PieceValues[capturedOf(m)];
    int onTarget = PieceValues[pieceOf(m)];
    // A promotion trades the pawn, worth 100, for the new piece, and it is the new piece that the
    // opponent can then take.
    if (promotionOf(m)) {
        gain += PieceValues[promotionOf(m)] - 100;
        onTarget = PieceValues[promotionOf(m)];
    }
    return -referenceExchange(pos, toSquare(m), pos.sideToMove ^ 1, -gain, onTarget, pos.all() ^ SquareBB[fromSquare(m)]);
}

// Every tactical move three plies deep from positions full of batteries, pins and promotions;
// the bounded test must answer as the full exchange does for every move, at limits on both
// sides of the usual trade values.
void compareSee(Position& pos, int depth, int& compared) {
    static constexpr int limits[] = {-1100, -500, -230, -100, -20, -1, 0, 1, 20, 100, 210, 500, 1000};
    MoveList list;
    generateAll(pos, list);
    for (uint64_t i = 0; i < list.count; i++) {
        Move m = list.entries[i].move;
        // The reference is asked about tactical moves only, but seeBelow is held to see for all
        // moves and limits. The test is strict, so at a limit equal to the value it must answer
        // false.
        const int value = see(pos, m);
        if (isTactical(m)) {
            // A failed ASSERT returns from this call alone. It comes before this call makes a move
            // of its own, so the caller's unmakeMove still matches and the position stays in step.
            // ASSERT also requires a void function, which is why the count goes out through
            // `compared`.
            ASSERT_EQ(value, referenceSee(pos, m)) << moveToText(m);
            compared++;
        }
        for (int limit : limits) ASSERT_EQ(seeBelow(pos, m, limit), value < limit) << moveToText(m) << " " << limit;
        if (depth > 1 && makeMove(pos, m)) {
            compareSee(pos, depth - 1, compared);
            unmakeMove(pos);
        }
    }
}

TEST(Exchange, SeeAgreesWithPlainRecursion) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "2r1r1k1/pp1q1ppp/2n1b3/3pP3/1b1P4/2NB1N2/PPQ2PPP/2R1R1K1 w - - 0 1",
        "1k1r3r/pbpq1p2/1p2pn1p/3pN1p1/2PP4/1QP1P1B1/P4PPP/R4RK1 b - - 0 1",
        // From games: queens and rooks lined up on the capture square's files and diagonals.
        "Q3q3/3k2P1/5B2/8/1p2p3/4P3/1KPP4/8 w - - 3 67",
        "1r2b3/4qpk1/p2b2p1/1rNp2Np/1n1P3P/2Q1P1P1/1P3P2/R1R2BK1 b - - 16 33",
        "3r4/p4pk1/2BPqnp1/7p/3Q3P/6P1/1P1R1P2/6K1 b - - 3 28",
        "3rkbnr/3qp1pp/p4p2/2p5/P3Q3/2Pn4/1P1NKPPP/R1B3NR w k - 5 15",
    };
    int compared = 0;
    for (const char* fen : fens) {
        auto pos = newPosition(fen);
        ASSERT_TRUE(pos) << fen;
        // Depth 3 examines the moves of the given position and of those one and two plies later;
        // the last ply is examined but not played.
        compareSee(*pos, 3, compared);
    }
    EXPECT_GT(compared, 10000);  // the walk really reached the captures
}

TEST(Notation, ParseCoordinateAndSan) {
    struct Case {
        const char* fen;
        const char* text;
        const char* expected;  // coordinate text, or "" for no move
    };
    // Coordinate text must be lower case with no dash, and castling is spelled with letters, not
    // zeros. In SAN a capture needs its "x" and a promotion its "=", while a trailing "+" is
    // accepted without a check being there. Text that fits several legal moves gives none; with
    // the f3 knight pinned, Nd2 fits only b1d2. Of the three queens, the one on h1 needs file and
    // rank, since each alone fits another queen as well.
    const Case cases[] = {
        {START_FEN, "e2e4", "e2e4"},
        {START_FEN, "e4", "e2e4"},
        {START_FEN, "g1f3", "g1f3"},
        {START_FEN, "Nf3", "g1f3"},
        {START_FEN, "Nf3+", "g1f3"},
        {START_FEN, "e4!?", "e2e4"},
        {START_FEN, "E2E4", ""},
        {START_FEN, "e2-e4", ""},
        {START_FEN, "Ng1f3", ""},
        {START_FEN, "e5", ""},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "0-0", ""},
        {"1k6/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8q", "e7e8q"},
        {"1k6/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8n", "e7e8n"},
        {"1k6/4P3/8/8/8/8/8/K7 w - - 0 1", "e8=Q", "e7e8q"},
        {"1k6/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8Q", ""},
        {"1k6/4P3/8/8/8/8/8/K7 w - - 0 1", "e8Q", ""},
        {"4k3/8/8/4p3/8/5N2/8/4K3 w - - 0 1", "Nxe5", "f3e5"},
        {"4k3/8/8/4p3/8/5N2/8/4K3 w - - 0 1", "Ne5", ""},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "exd5", "e4d5"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nbd2", "b1d2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nfd2", "f3d2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nd2", ""},
        {"4k3/8/8/3b4/8/5N2/8/1N5K w - - 0 1", "Nd2", "b1d2"},  // the f3 knight is pinned
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "R1a3", "a1a3"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "R5a3", "a5a3"},
        {"1k6/8/8/8/7Q/8/8/K3Q2Q w - - 0 1", "Q4e4", "h4e4"},
        {"1k6/8/8/8/7Q/8/8/K3Q2Q w - - 0 1", "Qee4", "e1e4"},
        {"1k6/8/8/8/7Q/8/8/K3Q2Q w - - 0 1", "Qh1e4", "h1e4"},
        {START_FEN, "a3", "a2a3"},
        {START_FEN, "a3+", "a2a3"},
    };
    for (const Case& c : cases) {
        auto pos = newPosition(c.fen);
        ASSERT_TRUE(pos) << c.fen;
        uint64_t key = positionKey(*pos);
        Move m = parseMove(c.text, *pos);
        EXPECT_EQ(m == MOVE_NONE ? std::string() : moveToText(m), c.expected) << c.fen << " " << c.text;
        // The position must come back untouched whether the text named a move or not.
        EXPECT_EQ(positionKey(*pos), key);
        EXPECT_EQ(pos->undoCount, 0);
    }
}

}  // namespace
