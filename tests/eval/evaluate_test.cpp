#include "eval/evaluate.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "childprocess.h"
#include "eval/pawns.h"
#include "testutil.h"
#include "weights.h"

namespace {

Square sq(const std::string& name) { return (8 - (name[1] - '0')) * 8 + (name[0] - 'a'); }

class Eval : public ::testing::Test {
protected:
    // Evaluates through the traced path and checks that the plain one agrees.
    EvalTrace trace(const std::string& fen) {
        EvalTrace t{};
        auto pos = newPosition(fen);
        EXPECT_TRUE(pos) << fen;
        if (!pos) return t;
        const int traced = EvaluateTraced(*pos, attacks, pos->pawnTable, t);
        EXPECT_EQ(Evaluate(*pos, attacks, pos->pawnTable), traced) << fen;
        return t;
    }
    ScorePair own(const std::string& fen, EvalTerm term, Color c = WHITE) {
        return trace(fen).terms[term][c];
    }
    int evaluate(const std::string& fen) {
        auto pos = newPosition(fen);
        EXPECT_TRUE(pos) << fen;
        return pos ? Evaluate(*pos, attacks, pos->pawnTable) : 0;
    }
    Weights w;
    AttackMap attacks;
};

TEST_F(Eval, StartPositionIsTempoForEitherSide) {
    SetParams(defaultVector());
    EXPECT_EQ(evaluate(START_FEN), 37);
    EXPECT_EQ(evaluate("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"), 37);
    EvalTrace t = trace(START_FEN);
    EXPECT_EQ(t.phase, 64);
    EXPECT_EQ(t.total, (ScorePair{37, 20}));
}

TEST_F(Eval, KingsAndPawnsUseOnlyTheEndGameHalf) {
    SetParams(defaultVector());
    for (const char* side : {" w", " b"}) {
        const std::string fen = std::string("4k3/pp4p1/7p/8/3P4/8/PPP3PP/4K3") + side + " - - 0 1";
        EvalTrace t = trace(fen);
        EXPECT_EQ(t.phase, 0);
        EXPECT_NE(t.total.mid, t.total.end);
        EXPECT_EQ(t.score, side[1] == 'w' ? t.total.end : -t.total.end) << fen;
    }
}

TEST_F(Eval, BlendTruncatesTowardZero) {
    // Knight against knight, mirrored: phase 6 and only Tempo left in the sum.
    const std::string fen = "4k1n1/8/8/8/8/8/8/4K1N1";
    w.set("Tempo", 0, 3, -1);
    w.apply();
    EXPECT_EQ(trace(fen + " w").phase, 6);
    EXPECT_EQ(evaluate(fen + " w"), 0);  // (3 * 6 - 1 * 58) / 64 = -40 / 64
    EXPECT_EQ(evaluate(fen + " b"), 0);
    w.set("Tempo", 0, 3, -2);
    w.apply();
    EXPECT_EQ(evaluate(fen + " w"), -1);  // -98 / 64, not -2
    EXPECT_EQ(evaluate(fen + " b"), -1);  // white's view +98 / 64 = 1, negated for black
}

TEST_F(Eval, PromotedMaterialPushesThePhaseAbove64) {
    SetParams(defaultVector());
    EvalTrace t = trace("rnbqkbnr/pppppppp/8/8/8/4Q3/1PPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(t.phase, 74);
    EXPECT_EQ(t.score, (t.total.mid * 74 + t.total.end * -10) / 64);
}

struct MobilityCase {
    const char* base;
    const char* fen;
    int mobility;  // of the single white piece of that kind
};

TEST_F(Eval, MobilityExclusionsPerPieceKind) {
    const MobilityCase cases[] = {
        {"KnightMobility", "7k/8/8/8/8/8/8/N6K w - - 0 1", 2},
        // Own pawn e2 and enemy bishop c6 occupy; pawns d7 and g6 guard e6 and f5; the bishop's
        // attacks on b5 and f3 do not restrict a knight.
        {"KnightMobility", "7k/3p4/2b3p1/8/3N4/8/4P3/7K w - - 0 1", 4},
        // e2 and g6 occupied, f5 guarded by e6; the knight's attacks on c4, b5 and e4 do not count.
        {"BishopMobility", "k7/8/3np1p1/8/8/3B4/4P3/7K w - - 0 1", 6},
        // Knight f6, bishop f1 and pawn b5 guard seven squares; the queen's h4 still counts.
        {"RookMobility", "7k/8/5n2/1p6/3R4/7q/8/K4b2 w - - 0 1", 7},
        {"RookMobility", "7k/8/8/8/8/8/8/R6K w - - 0 1", 13},
        // Rook b8, knight c5, bishop h3 and pawn e5 guard; the queen's g1 and h1 still count.
        {"QueenMobility", "1r6/8/8/2n1p2k/8/7b/4K2q/Q7 w - - 0 1", 10},
        {"QueenMobility", "8/7k/8/8/3Q4/8/8/1K6 w - - 0 1", 27},
    };
    for (const MobilityCase& c : cases) {
        Weights only;
        only.setIndexed(c.base, 1, 2);
        only.apply();
        EXPECT_EQ(own(c.fen, TERM_MOBILITY), (ScorePair{c.mobility + 1, 2 * (c.mobility + 1)}))
            << c.base << " " << c.fen;
    }
}

TEST_F(Eval, KingDistanceOfEachPiece) {
    const std::pair<const char*, const char*> cases[] = {
        {"KnightKingDist", "4k3/8/8/8/3N4/8/8/4K3 w - - 0 1"},
        {"BishopKingDist", "4k3/8/8/8/3B4/8/8/4K3 w - - 0 1"},
        {"RookKingDist", "4k3/8/8/8/3R4/8/8/4K3 w - - 0 1"},
        {"QueenKingDist", "4k3/8/8/8/3Q4/8/8/4K3 w - - 0 1"},
    };
    for (const auto& [base, fen] : cases) {
        Weights only;
        only.setIndexed(base);
        only.apply();
        EXPECT_EQ(own(fen, TERM_KING_DISTANCE), (ScorePair{5, 0})) << base;  // d4-e8: sqrt(17)
    }
}

struct SeventhCase {
    const char* fen;
    Color side;
    bool applies;
};

TEST_F(Eval, SeventhRankNeedsEnemyPawnsThereOrTheKingBehind) {
    const SeventhCase cases[] = {
        {"4k3/X7/8/8/8/8/8/4K3 w - - 0 1", WHITE, true},    // king on the 8th, no pawns
        {"8/Xn4k1/8/8/8/8/8/4K3 w - - 0 1", WHITE, false},  // king on the 7th, no pawns
        {"8/X6p/6k1/8/8/8/8/4K3 w - - 0 1", WHITE, true},   // a pawn on the 7th
        {"4k3/8/X7/8/8/8/8/4K3 w - - 0 1", WHITE, false},   // not the 7th
        {"4k3/8/8/8/8/8/x7/4K3 b - - 0 1", BLACK, true},
        {"4k3/8/8/8/8/3K4/x3P3/8 b - - 0 1", BLACK, true},
        {"4k3/8/8/8/8/8/xN4K1/8 b - - 0 1", BLACK, false},
    };
    for (const char* base : {"Rook7th", "Queen7th"}) {
        const bool rook = base[0] == 'R';
        Weights only;
        only.set(base, 0, 1, 2);
        only.apply();
        for (const SeventhCase& c : cases) {
            std::string fen = c.fen;
            for (char& ch : fen) {
                if (ch == 'X') ch = rook ? 'R' : 'Q';
                if (ch == 'x') ch = rook ? 'r' : 'q';
            }
            EXPECT_EQ(own(fen, rook ? TERM_ROOKS : TERM_QUEENS, c.side),
                      (c.applies ? ScorePair{1, 2} : ScorePair{0, 0}))
                << fen;
        }
    }
}

TEST_F(Eval, ConnectedRooksAndOpenFilesCountPerRook) {
    w.set("ConnectedRooks", 0, 1, 0).set("RookOpen", 0, 0, 1);
    w.apply();
    // Enemy pawns on the file do not close it.
    EXPECT_EQ(own("4k3/4p3/8/8/4R3/8/8/4RK2 w - - 0 1", TERM_ROOKS), (ScorePair{2, 2}));
    EXPECT_EQ(own("4k3/4p3/8/8/4R3/8/4N3/4RK2 w - - 0 1", TERM_ROOKS), (ScorePair{0, 2}));
    // d1 behind its own d3 pawn is not on an open file.
    EXPECT_EQ(own("7k/8/8/8/4R3/3P4/8/3RK3 w - - 0 1", TERM_ROOKS), (ScorePair{0, 1}));
    EXPECT_EQ(own("r2r2k1/8/8/8/8/8/8/6K1 b - - 0 1", TERM_ROOKS, BLACK), (ScorePair{2, 2}));
}

TEST_F(Eval, KingZoneAttackersAreCappedAtThree) {
    for (int i = 0; i < 4; i++) w.set("AttackKingZone", i, 10 * i, i);
    w.apply();
    const std::pair<const char*, int> cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"4k3/8/8/2N5/8/8/8/4K3 w - - 0 1", 1},
        // The pawn on e6 and the king on d6 touch the zone but are no attackers.
        {"4k3/Q7/3KP3/2N5/8/8/8/8 w - - 0 1", 2},
        {"4k3/R7/8/2N5/7B/8/8/3QK3 w - - 0 1", 3},  // four attackers
    };
    for (const auto& [fen, n] : cases)
        EXPECT_EQ(own(fen, TERM_KING_ATTACK), (ScorePair{10 * n, n})) << fen;
}

TEST_F(Eval, CentreAndHeavyPieceThreats) {
    w.set("AttackCenter", 0, 1, 0).set("AttackStronger", 0, 0, 1);
    w.apply();
    const std::pair<const char*, ScorePair> cases[] = {
        {"1k6/8/8/8/8/8/8/2K4Q w - - 0 1", {2, 0}},    // queen: e4 and d5, empty
        {"1k6/8/8/3p4/8/8/8/2K4Q w - - 0 1", {2, 0}},  // queen: d5 occupied counts too
        {"k7/8/8/8/8/2N5/8/2K5 w - - 0 1", {0, 0}},    // knight: empty centre squares count nothing
        {"k7/8/8/3r4/8/2N5/8/2K5 w - - 0 1", {1, 1}},  // knight on a central rook
        {"k7/8/8/1r6/8/2N5/8/2K5 w - - 0 1", {0, 1}},  // knight on a rook outside the centre
        {"k7/8/8/8/4b3/2N5/8/2K5 w - - 0 1", {0, 0}},  // bishops are no targets for a knight
        {"k7/8/8/3q4/8/8/8/3RK3 w - - 0 1", {1, 1}},   // rook on a central queen
        {"k7/8/8/3r4/8/8/8/3RK3 w - - 0 1", {0, 0}},   // a rook is no target for a rook
        {"k7/8/4q3/8/8/8/B7/K7 w - - 0 1", {1, 1}},    // bishop on a queen on e6, white's centre
    };
    for (const auto& [fen, expected] : cases)
        EXPECT_EQ(own(fen, TERM_PIECE_THREATS), expected) << fen;
}

TEST_F(Eval, PawnThreatsCountEachPieceOnce) {
    w.set("AttackStronger", 0, 1, 0).set("AttackCenter", 0, 0, 1);
    w.apply();
    // d4 and f4 both hit e5; the g5 pawn and kings are no targets.
    EXPECT_EQ(own("k7/8/8/2r1n1p1/3P1P2/8/8/K7 w - - 0 1", TERM_PAWN_THREATS), (ScorePair{2, 1}));
    EXPECT_EQ(own("k7/8/8/3p4/2N1B3/8/8/K7 w - - 0 1", TERM_PAWN_THREATS, BLACK),
              (ScorePair{2, 1}));
    EXPECT_EQ(own("k7/8/8/3p4/2N1B3/8/8/K7 w - - 0 1", TERM_PAWN_THREATS, WHITE),
              (ScorePair{0, 0}));
}

struct OutpostCase {
    const char* fen;
    Color side;
    ScorePair outposts;  // {forpost, strong}
};

TEST_F(Eval, OutpostSupportDiffersByColour) {
    w.setAll("KnightForpost", 1, 0).setAll("KnightStrong", 0, 1).setAll("BishopStrong", 0, 10);
    w.apply();
    const OutpostCase cases[] = {
        {"k7/8/8/4N3/3P4/8/4N3/K7 w - - 0 1", WHITE, {1, 1}},    // white knight behind
        {"k7/8/8/4N3/3P4/8/4R3/K7 w - - 0 1", WHITE, {0, 1}},    // a white rook does not do
        {"k7/8/8/4N3/3P4/4P3/4N3/K7 w - - 0 1", WHITE, {0, 1}},  // own pawn on the file
        {"k7/4N3/8/4N3/3P4/8/8/K7 w - - 0 1", WHITE, {0, 1}},    // the other knight is in front
        {"k7/5p2/8/4N3/3P4/8/4N3/K7 w - - 0 1", WHITE, {0, 0}},  // f7 can still chase it away
        {"k7/8/8/4B3/3P4/8/8/K7 w - - 0 1", WHITE, {0, 10}},
        {"k7/4r3/8/3p4/4n3/8/8/K7 w - - 0 1", BLACK, {1, 1}},  // black rook behind
        {"k7/4n3/8/3p4/4n3/8/8/K7 w - - 0 1", BLACK, {0, 1}},  // a black knight does not do
    };
    for (const OutpostCase& c : cases)
        EXPECT_EQ(own(c.fen, TERM_OUTPOSTS, c.side), c.outposts) << c.fen;
}

TEST_F(Eval, OpenFilesAndForpostsFollowTheSharedPawnEntry) {
    // Two pawn structures with one 32-bit pawn key: the second reads the first one's entry,
    // which shows no white pawn on the b- and e-files and b6 as a strong square.
    const char* first = "k7/6P1/7P/P7/6P1/8/7P/K7 w - - 0 1";
    const char* second = "7k/8/1N6/8/1NP5/1PP1P3/6P1/K3R3 w - - 0 1";
    w.set("RookOpen", 0, 0, 1).set("KnightForpost", sq("b6"), 0, 1);
    w.apply();
    auto pos = newPosition(first);
    ASSERT_TRUE(pos);
    Evaluate(*pos, attacks, pos->pawnTable);
    const uint32_t firstKey = pos->pawnKey;
    ASSERT_TRUE(setFromFen(*pos, second));
    ASSERT_EQ(pos->pawnKey, firstKey);

    EvalTrace t{};
    EvaluateTraced(*pos, attacks, pos->pawnTable, t);
    EXPECT_EQ(t.terms[TERM_ROOKS][WHITE], (ScorePair{0, 1}));
    EXPECT_EQ(t.terms[TERM_OUTPOSTS][WHITE], (ScorePair{0, 1}));
    // With its own entry the same position has neither.
    EXPECT_EQ(own(second, TERM_ROOKS), (ScorePair{0, 0}));
    EXPECT_EQ(own(second, TERM_OUTPOSTS), (ScorePair{0, 0}));
}

struct ShelterCase {
    const char* fen;
    Color side;
    int shield, storm;
};

TEST_F(Eval, KingShelterAndStorm) {
    w.setIndexed("KingPawnShield", 1, 0).setIndexed("KingPawnStorm", 0, 1);
    w.apply();
    const ShelterCase cases[] = {
        {"4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", WHITE, 0, 0},
        {"4k3/8/8/8/7P/6P1/5P2/6K1 w - - 0 1", WHITE, 3, 0},
        {"4k3/8/8/8/8/8/6PP/7K w - - 0 1", WHITE, 3, 0},    // the border file adds 3
        {"4k3/8/8/8/6p1/7p/8/6K1 w - - 0 1", WHITE, 9, 5},  // g4 2 points, h3 3 points
        {"4k3/8/8/8/8/6K1/5PPP/8 w - - 0 1", WHITE, 0, 0},  // only the file matters
        {"6k1/5p2/6p1/7P/8/8/8/4K3 w - - 0 1", BLACK, 4, 2},
    };
    for (const ShelterCase& c : cases)
        EXPECT_EQ(own(c.fen, TERM_KING_SHELTER, c.side), (ScorePair{c.shield + 1, c.storm + 1}))
            << c.fen;
}

TEST_F(Eval, PieceCombinations) {
    w.set("KnightsPair", 0, 1, 0).set("BishopsPair", 0, 2, 0).set("RooksPair", 0, 4, 0);
    w.set("KnightAndQueen", 0, 8, 0).set("BishopAndRook", 0, 16, 0);
    w.apply();
    const std::pair<const char*, int> cases[] = {
        {START_FEN, 31},
        {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", 1},
        {"4k3/8/8/8/8/8/8/1NB1KB2 w - - 0 1", 2},
        {"4k3/8/8/8/8/8/8/1N1QK3 w - - 0 1", 8},
        {"4k3/8/8/8/8/8/8/R1B1K2R w - - 0 1", 4 + 16},
    };
    for (const auto& [fen, mid] : cases)
        EXPECT_EQ(own(fen, TERM_PIECE_PAIRS), (ScorePair{mid, 0})) << fen;
}

TEST_F(Eval, AttackMapHoldsEachCodesAttacks) {
    SetParams(defaultVector());
    auto pos = newPosition();
    Evaluate(*pos, attacks, pos->pawnTable);
    const Square b1 = sq("b1"), g1 = sq("g1"), a1 = sq("a1"), h1 = sq("h1");
    EXPECT_EQ(attacks.byPiece[PAWN | WHITE], 0x0000000000FF0000ULL);
    EXPECT_EQ(attacks.byPiece[KNIGHT | WHITE], KnightAttacks[b1] | KnightAttacks[g1]);
    EXPECT_EQ(attacks.byPiece[ROOK | WHITE],
              rookAttacks(a1, pos->all()) | rookAttacks(h1, pos->all()));
    EXPECT_EQ(attacks.byPiece[QUEEN | BLACK], queenAttacks(sq("d8"), pos->all()));
    auto bare = newPosition("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    Evaluate(*bare, attacks, bare->pawnTable);
    for (Bitboard b : attacks.byPiece) EXPECT_EQ(b, 0u);
}

// The position seen from the other side: ranks reversed, colours and side to move exchanged.
std::string mirrorFen(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side, castling, ep, rest;
    in >> placement >> side >> castling >> ep;
    std::getline(in, rest);
    std::vector<std::string> ranks;
    std::stringstream rows(placement);
    for (std::string r; std::getline(rows, r, '/');) ranks.push_back(r);
    std::string out;
    for (auto it = ranks.rbegin(); it != ranks.rend(); ++it) {
        if (!out.empty()) out += '/';
        for (char ch : *it) out += std::isalpha(static_cast<unsigned char>(ch)) ? ch ^ 0x20 : ch;
    }
    std::string flipped;
    for (char ch : castling) flipped += ch == '-' ? ch : ch ^ 0x20;
    if (ep != "-") ep[1] = static_cast<char>('1' + '8' - ep[1]);
    return out + (side == "w" ? " b " : " w ") + flipped + " " + ep + rest;
}

TEST_F(Eval, ColourFlippedTwinsAgreeOverTheSampleGames) {
    REQUIRE_SHARED("data/games-small.fen");
    Weights noForpost(true);
    noForpost.setAll("KnightForpost", 0, 0);
    noForpost.apply();
    std::ifstream in(sharedDir() + "/data/games-small.fen");
    auto pos = newPosition(), twin = newPosition();
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        const std::string fen = line.substr(2);
        ASSERT_TRUE(setFromFen(*pos, fen)) << fen;
        ASSERT_TRUE(setFromFen(*twin, mirrorFen(fen))) << mirrorFen(fen);
        EvalTrace t;
        const int e = EvaluateTraced(*pos, attacks, pos->pawnTable, t);
        ASSERT_EQ(Evaluate(*twin, attacks, twin->pawnTable), e) << fen << "\n" << mirrorFen(fen);
        // The breakdown adds up to what the evaluation used.
        ScorePair sum{0, 0};
        for (auto& term : t.terms)
            sum += ScorePair{term[WHITE].mid - term[BLACK].mid, term[WHITE].end - term[BLACK].end};
        ASSERT_EQ(sum, t.total) << fen;
        count++;
    }
    EXPECT_EQ(count, 2000);
}

std::string runTool(const std::string& args, int& status) {
    std::vector<std::string> words;
    std::istringstream split(args);
    for (std::string w; split >> w;) words.push_back(w);
    ProgramRun run = RunProgram(programPath("vexa-eval"), words);
    status = run.status;
    return run.output;
}

TEST(EvalTool, PrintsTheBreakdownAndTheScoreLast) {
    if (!std::filesystem::exists(programPath("vexa-eval")))
        GTEST_SKIP() << "vexa-eval is not built";
    int status = -1;
    std::string out = runTool("", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("Tempo"), std::string::npos);
    EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), "Evaluation: 37\n");

    out = runTool("4k3/8/8/8/8/8/8/4K2R b - - 0 1", status);
    EXPECT_EQ(status, 0);
    const std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
    EXPECT_EQ(last.rfind("Evaluation: -", 0), 0u) << last;  // black to move, a rook down

    out = runTool("8/8/8/8 w", status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "Invalid fen 8/8/8/8 w\n");
}

}  // namespace
