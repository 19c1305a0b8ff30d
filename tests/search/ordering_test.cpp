/*
 * Checks how moves are scored, how the next one is picked, and how killers and histories learn
 * from cutoffs. ScoreMoves fills in the scores of a list, and PickMove then brings one move at a
 * time to the front of what is left, so it is called with rising indices from 0. The quiet scores
 * depend on the move and piece stacks of the engine, which the tests fill by hand for the two
 * plies before the node. The update tests write through UpdateHistories and read the same rows
 * back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "board/movegen.h"
#include "search/ordering.h"
#include "searchtestutil.h"

namespace {

class OrderingTest : public ::testing::Test {
protected:
    void SetUp() override { e = newEngine(); }
    std::unique_ptr<Engine> e;
    MoveList list{};

    void setList(std::initializer_list<Move> moves) {
        list.count = 0;
        // The score of -1 marks an entry as not yet scored, so an expected 0 shows that ScoreMoves
        // really wrote it.
        for (Move m : moves) list.entries[list.count++] = {m, -1};
    }
};

TEST_F(OrderingTest, HashMoveGoesToTheFront) {
    generateAll(e->position, list);
    ASSERT_EQ(list.count, 20u);
    const Move first = list.entries[0].move, hash = list.entries[5].move;
    ScoreMoves(*e, list, hash, 0);
    EXPECT_EQ(list.entries[0].move, hash);
    EXPECT_EQ(list.entries[0].score, 7000000);
    EXPECT_EQ(list.entries[5].move, first);
    EXPECT_EQ(list.entries[5].score, 0);
    EXPECT_EQ(PickMove(list, 0), hash);
    EXPECT_EQ(list.entries[5].move, first);  // picked without scanning

    // The list is generated again because the hash move was swapped out of its place above.
    generateAll(e->position, list);
    ScoreMoves(*e, list, MOVE_NONE, 0);
    for (uint64_t i = 0; i < list.count; i++) EXPECT_NE(list.entries[i].score, 7000000);
}

TEST_F(OrderingTest, ScoreClasses) {
    // White queen d4 takes a pawn, white pawn takes a queen, quiet and capturing promotions.
    const Move queenTakesPawn = makeMoveCode(35, 27, 0, PAWN | BLACK, QUEEN);
    // Captures score 6000000 plus ten times the victim less the attacker: 10 * 1000 - 100 = 9900
    // here, and 10 * 100 - 1000 = 0 for the queen taking a pawn. A promotion adds the new piece to
    // the gain, so a quiet queen promotion also comes to 9900.
    const Move pawnTakesQueen = makeMoveCode(36, 27, 0, QUEEN | BLACK, PAWN);
    const Move quietPromotion = makeMoveCode(8, 0, QUEEN, 0, PAWN);
    const Move underPromotionCapture = makeMoveCode(9, 0, KNIGHT, ROOK | BLACK, PAWN);
    const Move killer = makeMoveCode(62, 45, 0, 0, KNIGHT);
    const Move quiet = makeMoveCode(57, 42, 0, 0, KNIGHT);
    const Move other = makeMoveCode(52, 44, 0, 0, PAWN);
    e->killers[3][1] = killer;
    e->history[WHITE][57][42] = 7;
    // Previous moves: black knight to f6 one ply back, white pawn to e4 two plies back.
    e->moveStack[2] = makeMoveCode(6, 21, 0, 0, KNIGHT | BLACK);
    e->pieceStack[2] = KNIGHT | BLACK;
    e->moveStack[1] = makeMoveCode(52, 36, 0, 0, PAWN);
    e->pieceStack[1] = PAWN;
    e->counterHistory[KNIGHT | BLACK][21][KNIGHT][42] = -30;
    e->followupHistory[PAWN][36][KNIGHT][42] = 4;
    setList({queenTakesPawn, pawnTakesQueen, quietPromotion, underPromotionCapture, killer, quiet, other});
    ScoreMoves(*e, list, MOVE_NONE, 3);
    const int32_t expected[] = {6000000, 6009900, 6009900, 6000000 + 10 * (500 + 310) - 100, 5000000, 674, 0};
    // Scores are compared by index, which works because without a hash move the list keeps its
    // order.
    for (int i = 0; i < 7; i++) EXPECT_EQ(list.entries[i].score, expected[i]) << i;

    // A null move one ply back hides the counter history, not the follow-up.
    e->moveStack[2] = MOVE_NONE;
    // The counter entry of -30 drops out, which lifts the quiet move from 674 to 704.
    ScoreMoves(*e, list, MOVE_NONE, 3);
    EXPECT_EQ(list.entries[5].score, 704);
    HistoryScores h = GetHistoryScores(*e, continuationRows(*e, 3), quiet);
    EXPECT_EQ(h.fromTo, 7);
    EXPECT_EQ(h.counter, 0);
    EXPECT_EQ(h.followup, 4);
    // At ply 1 only the move one ply back (the root move) can count.
    h = GetHistoryScores(*e, continuationRows(*e, 1), quiet);
    EXPECT_EQ(h.followup, 0);
}

// A new killer takes slot 0 and pushes the old one to slot 1; repeating the newer one changes
// nothing, so the two slots never hold the same move.
TEST_F(OrderingTest, KillersKeepTheTwoNewestCutoffMoves) {
    const Move a = makeMoveCode(62, 45, 0, 0, KNIGHT), b = makeMoveCode(57, 42, 0, 0, KNIGHT);
    const Move c = makeMoveCode(52, 44, 0, 0, PAWN);
    struct Step {
        Move pushed, slot0, slot1;
    };
    // The fifth step pushes a move already in slot 1: the two change places and nothing is lost.
    // The last step drops b, the older of the two.
    const Step steps[] = {{a, a, MOVE_NONE}, {a, a, MOVE_NONE}, {b, b, a}, {b, b, a}, {a, a, b}, {c, c, a}};
    for (const Step& s : steps) {
        pushKiller(*e, 4, s.pushed);
        EXPECT_EQ(e->killers[4][0], s.slot0) << moveToText(s.pushed);
        EXPECT_EQ(e->killers[4][1], s.slot1) << moveToText(s.pushed);
    }
    EXPECT_EQ(e->killers[3][0], MOVE_NONE);  // other plies are left alone
    EXPECT_EQ(e->killers[5][0], MOVE_NONE);
}

std::vector<Move> pickAll(MoveList& list) {
    std::vector<Move> order;
    for (int i = 0; i < static_cast<int>(list.count); i++) order.push_back(PickMove(list, i));
    return order;
}

TEST_F(OrderingTest, PickMoveSelectsOneStepAtATime) {
    // Equal scores keep their list order.
    setList({11, 12, 13});
    for (int i = 0; i < 3; i++) list.entries[i].score = 3;
    EXPECT_EQ(pickAll(list), (std::vector<Move>{11, 12, 13}));
    // Each exchange moves the displaced entry back: 11 lands behind 13 when 14 is picked.
    setList({11, 12, 13, 14, 15});
    // Step 0 swaps 11 with 12, and the equal 14 does not displace 12. Step 1 swaps 11 with 14,
    // which leaves 13 ahead of 11 at equal scores.
    const int32_t scores[] = {5, 9, 5, 9, 1};
    for (int i = 0; i < 5; i++) list.entries[i].score = scores[i];
    EXPECT_EQ(pickAll(list), (std::vector<Move>{12, 14, 13, 11, 15}));
}

// The selection step written the plain way; PickMove must leave every list in the same state.
TEST_F(OrderingTest, PickMoveMatchesPlainSwapLoop) {
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; round++) {
        const int n = 1 + static_cast<int>(rng() % 60);
        const int spread = round % 3 == 0 ? 3 : 1 << 20;  // many ties, or hardly any
        list.count = static_cast<uint64_t>(n);
        for (int k = 0; k < n; k++) {
            int32_t score = static_cast<int32_t>(rng() % spread) - spread / 2;
            // The extreme values would overflow a comparison done by subtracting scores.
            if (rng() % 16 == 0) score = rng() % 2 ? INT32_MAX : INT32_MIN;
            list.entries[k] = {static_cast<Move>(k + 1), score};
        }
        MoveList plain = list;
        for (int i = 0; i < n; i++) {
            const Move picked = PickMove(list, i);
            // The scan swaps at every larger entry it meets, not once with the maximum: scores 1,
            // 2, 3 become 3, 1, 2 and not 3, 2, 1. This decides the later order of ties, so the
            // whole list is compared after each step.
            if (!(i == 0 && plain.entries[0].score == SCORE_HASH_MOVE))
                for (int j = i + 1; j < n; j++)
                    if (plain.entries[j].score > plain.entries[i].score) std::swap(plain.entries[i], plain.entries[j]);
            ASSERT_EQ(picked, plain.entries[i].move) << "round " << round << " step " << i;
            for (int k = 0; k < n; k++) {
                ASSERT_EQ(list.entries[k].move, plain.entries[k].move) << "round " << round << " step " << i;
                ASSERT_EQ(list.entries[k].score, plain.entries[k].score);
            }
        }
    }
}

class HistoryUpdateTest : public OrderingTest {
protected:
    void SetUp() override {
        // The base call creates the engine, so it has to come before the stacks are written.
        OrderingTest::SetUp();
        e->moveStack[2] = makeMoveCode(6, 21, 0, 0, KNIGHT | BLACK);
        e->pieceStack[2] = KNIGHT | BLACK;
        e->moveStack[1] = makeMoveCode(52, 36, 0, 0, PAWN);
        e->pieceStack[1] = PAWN;
    }
    const Move a = makeMoveCode(57, 42, 0, 0, KNIGHT);
    const Move b = makeMoveCode(62, 45, 0, 0, KNIGHT);
    int32_t& fromTo(Move m) { return e->history[WHITE][fromSquare(m)][toSquare(m)]; }
    // The row is fixed by the previous move that SetUp stores, the black knight to f6; followup()
    // uses the white pawn to e4 in the same way.
    int32_t& counter(Move m) { return e->counterHistory[KNIGHT | BLACK][21][pieceOf(m)][toSquare(m)]; }
    int32_t& followup(Move m) { return e->followupHistory[PAWN][36][pieceOf(m)][toSquare(m)]; }
};

TEST_F(HistoryUpdateTest, RewardLastPenaliseTheRest) {
    fromTo(a) = 1000;
    const Move quiets[] = {a, b};
    // An entry moves by 32 times the bonus and loses itself times bonus / 512. For a this is 1000
    // - 512 - 31 = 457, with the division cut to a whole number; b starts at 0 and gains 512.
    UpdateHistories(*e, quiets, 2, 3, 16);
    EXPECT_EQ(fromTo(b), 512);
    EXPECT_EQ(counter(b), 512);
    EXPECT_EQ(followup(b), 512);
    EXPECT_EQ(fromTo(a), 457);
    EXPECT_EQ(counter(a), -512);
    EXPECT_EQ(followup(a), -512);
}

TEST_F(HistoryUpdateTest, DeepBonusIsCappedAfterTheFirstMove) {
    fromTo(a) = fromTo(b) = followup(a) = 1000;
    const Move quiets[] = {a, b};
    // The cap is 400. The first move still takes the full step of 32 * 625 in both tables, but its
    // follow-up entry decays with 400 while its from-to entry decays with 625. The later move b
    // uses 400 for both parts.
    UpdateHistories(*e, quiets, 2, 3, 25 * 25);
    EXPECT_EQ(fromTo(a), 1000 - 32 * 625 - 1000 * 625 / 512);
    EXPECT_EQ(followup(a), 1000 - 32 * 625 - 1000 * 400 / 512);
    EXPECT_EQ(fromTo(b), 1000 + 32 * 400 - 1000 * 400 / 512);
}

TEST_F(HistoryUpdateTest, ShallowNodesAndEmptyListsChangeNothing) {
    const Move quiets[] = {a, b};
    UpdateHistories(*e, quiets, 2, 2, 16);
    // An empty list has no last move to reward.
    UpdateHistories(*e, quiets, 0, 5, 16);
    EXPECT_EQ(fromTo(a), 0);
    EXPECT_EQ(fromTo(b), 0);
    EXPECT_EQ(counter(b), 0);
    EXPECT_EQ(followup(b), 0);
}

TEST_F(HistoryUpdateTest, AbsentPreviousMovesAreNotWritten) {
    // pieceStack[1] still holds the pawn, so the missing move alone must stop the write.
    e->moveStack[1] = MOVE_NONE;  // the move two plies back was a null move
    const Move quiets[] = {b};
    UpdateHistories(*e, quiets, 1, 3, 10);
    EXPECT_EQ(fromTo(b), 320);
    EXPECT_EQ(counter(b), 320);
    // Looks at the knight to f3 under every piece and square, so a write to a wrong row is found
    // too.
    for (int p = 0; p < 14; p++)
        for (int s = 0; s < 64; s++) ASSERT_EQ(e->followupHistory[p][s][KNIGHT][45], 0);
}

TEST_F(HistoryUpdateTest, EntriesStayBoundedUnderRepeatedRewards) {
    const Move quiets[] = {b};
    // Step and decay balance at 32 * 512 = 16384: with a bonus of 400 the step is 12800, and 16384
    // * 400 / 512 is 12800 as well. From 0 the entry goes to 12800, 15600, 16213 and on towards
    // that limit.
    for (int i = 0; i < 500; i++) UpdateHistories(*e, quiets, 1, 3, 400);
    EXPECT_GT(fromTo(b), 16000);
    EXPECT_LE(fromTo(b), 16384);
}

}  // namespace
