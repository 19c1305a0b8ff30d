#include "eval/evaluate.h"

#include <algorithm>
#include <initializer_list>
#include <type_traits>

#include "eval/params.h"
#include "eval/pawns.h"

const char* const EvalTermNames[TERM_COUNT] = {
    "Material and placement", "Passed pawns", "Pawn structure", "Pawn threats", "Outposts",
    "King distance",          "Mobility",     "Piece threats",  "Rooks",        "Queens",
    "King shelter",           "Piece pairs",  "King attack",    "Tempo"};

namespace {

constexpr Bitboard squares(std::initializer_list<Square> list) {
    Bitboard b = 0;
    for (Square s : list) b |= 0x8000000000000000ULL >> s;
    return b;
}

constexpr Square D6 = 19, E6 = 20, D5 = 27, E5 = 28, D4 = 35, E4 = 36, D3 = 43, E3 = 44;

// The centre as each side wants to control it: its own half and the squares beyond.
constexpr Bitboard CenterMask[2] = {squares({D4, E4, D5, E5, D6, E6}),
                                    squares({D3, E3, D4, E4, D5, E5})};

// Shelter points for a side's rearmost pawn on a file, by its row.
constexpr int ShieldScore[2][8] = {{3, 3, 3, 3, 2, 1, 0, 3}, {3, 0, 1, 2, 3, 3, 3, 3}};
// Storm points for the enemy's rearmost pawn on a file, by its row; indexed by the king's colour.
constexpr int StormScore[2][8] = {{0, 0, 0, 1, 2, 3, 0, 0}, {0, 0, 3, 2, 1, 0, 0, 0}};

// The 7th rank as each side sees it, and each side's back rank.
constexpr int SEVENTH_ROW[2] = {1, 6};
constexpr int BACK_ROW[2] = {7, 0};
constexpr Bitboard ROW_MASK_7TH[2] = {0x00FF000000000000ULL, 0x000000000000FF00ULL};

// Whether the cached structure shows no pawn of the colour on the square's file. It reads the
// entry rather than the board: after a pawn-key collision every term follows the same entry.
inline bool fileWithoutPawn(const PawnEntry& e, Square s, Color us) {
    return e.rearRow[fileOf(s) + 1][us] == NO_PAWN_ROW[us];
}

inline PairSum threatScore(Bitboard hit, Color us) {
    return times(popcount(hit), AttackStronger[0]) +
           times(popcount(hit & CenterMask[us]), AttackCenter[0]);
}

// A piece kind fixed at compile time, for the walk that steps 5 to 8 share.
template <int Type>
using Kind = std::integral_constant<int, Type>;

template <int Type>
inline Bitboard attacksOf(Square s, Bitboard occ) {
    if constexpr (Type == KNIGHT) return KnightAttacks[s];
    else if constexpr (Type == BISHOP) return bishopAttacks(s, occ);
    else if constexpr (Type == ROOK) return rookAttacks(s, occ);
    else return queenAttacks(s, occ);
}

// The king-distance and mobility tables of knights, bishops, rooks and queens, in that order.
constexpr const ScorePair* KingDistanceTables[4] = {KnightKingDist, BishopKingDist, RookKingDist, QueenKingDist};
constexpr const ScorePair* MobilityTables[4] = {KnightMobility, BishopMobility, RookMobility, QueenMobility};
constexpr int kindIndex(int type) { return (type - KNIGHT) / 2; }

template <bool Trace>
int evaluate(const Position& pos, AttackMap& attacks, PawnTable& pawns, EvalTrace* trace) {
    EvalSums<Trace> sums;
    sums.trace = trace;
    const Bitboard occ = pos.all();
    const Square king[2] = {pos.kingSquare[WHITE], pos.kingSquare[BLACK]};
    int kingAttackers[2] = {0, 0};
    Bitboard* map = attacks.byPiece;

    // The pawn entry and the rook-table lines of the rooks and queens are the usual cache
    // misses; ask for them now so that they arrive while the first steps run.
    const PawnEntry* entry = &pawns.entries[pos.pawnKey & (PAWN_TABLE_SIZE - 1)];
    __builtin_prefetch(entry);
    __builtin_prefetch(reinterpret_cast<const char*>(entry + 1) - 1);  // it spans two lines
    const Bitboard heavy = pos.pieces[ROOK | WHITE] | pos.pieces[ROOK | BLACK] |
                           pos.pieces[QUEEN | WHITE] | pos.pieces[QUEEN | BLACK];
    for (Bitboard b = heavy; b;) {
        const MagicEntry& m = RookMagics[popSquare(b)];
        __builtin_prefetch(&RookAttackTable[m.offset + (((occ & m.mask) * m.magic) >> m.shift)]);
    }

    // 1. Fresh attack map, pawns first: every mobility below excludes enemy pawn attacks.
    //    The entries of the other pieces are written whole by their steps.
    map[0] = map[1] = map[KING | WHITE] = map[KING | BLACK] = 0;
    map[PAWN | WHITE] = pawnAttacksOf(pos.pieces[PAWN | WHITE], WHITE);
    map[PAWN | BLACK] = pawnAttacksOf(pos.pieces[PAWN | BLACK], BLACK);

    // 2. Pawn structure from the cache; the entry also serves shelter and outposts.
    const PawnEntry& e = ProbePawnTable(pos, pawns);
    AddPawnTerms(pos, e, sums);

    // 3. Pawn threats: enemy pieces (not pawns, not the king) that our pawns attack.
    bothSides([&](auto side) {
        constexpr Color us = decltype(side)::value, them = us ^ 1;
        const Bitboard pieces =
            pos.occupied[them] ^ pos.pieces[PAWN | them] ^ pos.pieces[KING | them];
        const Bitboard hit = map[PAWN | us] & pieces;
        if (hit) sums.add(TERM_PAWN_THREATS, us, threatScore(hit, us));
    });

    // 4. Outposts on squares that no enemy pawn can ever attack.
    bothSides([&](auto side) {
        constexpr Color us = decltype(side)::value;
        constexpr int flip = us == WHITE ? 0 : 56;
        for (Bitboard b = pos.pieces[KNIGHT | us] & e.strong[us]; b;) {
            Square s = popSquare(b);
            // The support behind is a knight for white but a rook for black; the tuned
            // weights were fitted that way, so the asymmetry stays.
            const Bitboard support = us == WHITE ? Rays[s][SOUTH] & pos.pieces[KNIGHT | WHITE]
                                                 : Rays[s][NORTH] & pos.pieces[ROOK | BLACK];
            sums.add(TERM_OUTPOSTS, us,
                     pairOf(KnightStrong[s ^ flip]) +
                         onlyIf(fileWithoutPawn(e, s, us) & (support != 0), KnightForpost[s ^ flip]));
        }
        for (Bitboard b = pos.pieces[BISHOP | us] & e.strong[us]; b;)
            sums.add(TERM_OUTPOSTS, us, BishopStrong[popSquare(b) ^ flip]);
    });

    // Steps 5 to 8 walk the pieces of one kind alike: each adds its king distance and its
    // mobility over the `safe` squares, then the kind's own terms (`more`); the kind's attack
    // set goes into the map, where the kinds after it read it.
    auto walkPieces = [&](auto side, auto kind, Bitboard safe, auto&& more) {
        constexpr Color us = decltype(side)::value, them = us ^ 1;
        constexpr int type = decltype(kind)::value;
        const Bitboard zone = KingAttacks[king[them]];
        Bitboard all = 0;
        for (Bitboard b = pos.pieces[type | us]; b;) {
            Square s = popSquare(b);
            const Bitboard a = attacksOf<type>(s, occ);
            all |= a;
            kingAttackers[us] += (a & zone) != 0;
            sums.add(TERM_KING_DISTANCE, us, KingDistanceTables[kindIndex(type)][squareDistance(s, king[them])]);
            sums.add(TERM_MOBILITY, us, MobilityTables[kindIndex(type)][popcount(a & safe)]);
            more(s, a);
        }
        map[type | us] = all;
    };

    // 5. Knights: king distance, attacks, mobility against enemy pawns, threats to heavy pieces.
    bothSides([&](auto side) {
        constexpr Color us = decltype(side)::value, them = us ^ 1;
        const Bitboard targets = pos.pieces[ROOK | them] | pos.pieces[QUEEN | them];
        walkPieces(side, Kind<KNIGHT>{}, ~occ & ~map[PAWN | them], [&](Square, Bitboard a) {
            if (a & targets) sums.add(TERM_PIECE_THREATS, us, threatScore(a & targets, us));
        });
    });

    // 6. Bishops, the same with the diagonal attack set.
    bothSides([&](auto side) {
        constexpr Color us = decltype(side)::value, them = us ^ 1;
        const Bitboard targets = pos.pieces[ROOK | them] | pos.pieces[QUEEN | them];
        walkPieces(side, Kind<BISHOP>{}, ~occ & ~map[PAWN | them], [&](Square, Bitboard a) {
            if (a & targets) sums.add(TERM_PIECE_THREATS, us, threatScore(a & targets, us));
        });
    });

    // 7. Rooks: as above, plus connection, open files and the 7th rank. Mobility avoids
    //    squares that enemy pawns and minor pieces attack.
    bothSides([&](auto side) {
        constexpr Color us = decltype(side)::value, them = us ^ 1;
        const Bitboard safe = ~occ & ~(map[PAWN | them] | map[KNIGHT | them] | map[BISHOP | them]);
        const bool seventhTarget = ((pos.pieces[PAWN | them] & ROW_MASK_7TH[us]) != 0) |
                                   (rowOf(king[them]) == BACK_ROW[them]);
        walkPieces(side, Kind<ROOK>{}, safe, [&](Square s, Bitboard a) {
            if (a & pos.pieces[QUEEN | them])
                sums.add(TERM_PIECE_THREATS, us, threatScore(a & pos.pieces[QUEEN | them], us));
            const bool connected = a & pos.pieces[ROOK | us];
            const bool open = fileWithoutPawn(e, s, us);
            sums.add(TERM_ROOKS, us,
                     onlyIf(connected, ConnectedRooks[0]) + onlyIf(open, RookOpen[0]));
            if ((rowOf(s) == SEVENTH_ROW[us]) & seventhTarget) sums.add(TERM_ROOKS, us, Rook7th[0]);
        });
    });

    // 8. Queens: mobility avoids everything lighter that the enemy attacks with; every
    //    attacked central square counts, occupied or not.
    bothSides([&](auto side) {
        constexpr Color us = decltype(side)::value, them = us ^ 1;
        const Bitboard safe =
            ~occ & ~(map[PAWN | them] | map[KNIGHT | them] | map[BISHOP | them] | map[ROOK | them]);
        const bool seventhTarget = ((pos.pieces[PAWN | them] & ROW_MASK_7TH[us]) != 0) |
                                   (rowOf(king[them]) == BACK_ROW[them]);
        walkPieces(side, Kind<QUEEN>{}, safe, [&](Square s, Bitboard a) {
            sums.add(TERM_PIECE_THREATS, us, times(popcount(a & CenterMask[us]), AttackCenter[0]));
            if ((rowOf(s) == SEVENTH_ROW[us]) & seventhTarget)
                sums.add(TERM_QUEENS, us, Queen7th[0]);
        });
    });

    // 9. King shelter: own and enemy rearmost pawns on the king's file and both neighbours.
    bothSides([&](auto side) {
        constexpr Color us = decltype(side)::value, them = us ^ 1;
        const int file = fileOf(king[us]) + 1;
        int shield = 0, storm = 0;
        for (int f = file - 1; f <= file + 1; f++) {
            shield += ShieldScore[us][e.rearRow[f][us]];
            storm += StormScore[us][e.rearRow[f][them]];
        }
        shield = std::min(shield, 9);
        storm = std::min(storm, 9);
        sums.add(TERM_KING_SHELTER, us,
                 pairOf(KingPawnShield[shield]) + pairOf(KingPawnStorm[storm]));
    });

    // 10. Piece combinations.
    bothSides([&](auto side) {
        constexpr Color us = decltype(side)::value;
        const int32_t* count = pos.pieceCount;
        const int knights = count[KNIGHT | us], bishops = count[BISHOP | us];
        const int rooks = count[ROOK | us], queens = count[QUEEN | us];
        sums.add(TERM_PIECE_PAIRS, us,
                 onlyIf(knights >= 2, KnightsPair[0]) + onlyIf(bishops >= 2, BishopsPair[0]) +
                     onlyIf(rooks >= 2, RooksPair[0]) +
                     onlyIf((knights >= 1) & (queens >= 1), KnightAndQueen[0]) +
                     onlyIf((bishops >= 1) & (rooks >= 1), BishopAndRook[0]));
    });

    // 11. King attack: pieces whose attacks reach the enemy king's neighbourhood.
    sums.add(TERM_KING_ATTACK, WHITE, AttackKingZone[std::min(kingAttackers[WHITE], 3)]);
    sums.add(TERM_KING_ATTACK, BLACK, AttackKingZone[std::min(kingAttackers[BLACK], 3)]);

    // 12. Tempo for the side to move.
    sums.add(TERM_TEMPO, WHITE, onlyIf(pos.sideToMove == WHITE, Tempo[0]));
    sums.add(TERM_TEMPO, BLACK, onlyIf(pos.sideToMove == BLACK, Tempo[0]));

    // 13. Material and placement: the position's running sums, already white minus black.
    const PairSum terms = sums.side[WHITE] - sums.side[BLACK];
    const ScorePair total{terms[0] + pos.psqMid, terms[1] + pos.psqEnd};

    // 14. Blend by phase; above 64 after a promotion the end-game half weighs negatively.
    //     Integer division truncates toward zero, which keeps colour-flipped twins equal.
    const int phase = pos.material[WHITE] + pos.material[BLACK];
    const int score = (total.mid * phase + total.end * (64 - phase)) / 64;

    if constexpr (Trace) {
        for (Square s = 0; s < 64; s++) {
            const int piece = pos.board[s];
            if (piece == NO_PIECE) continue;
            // Black's entries are stored negated; the trace shows each side in its own view.
            const ScorePair w = PieceSquare[piece][s];
            trace->terms[TERM_PIECE_SQUARE][colorOf(piece)] +=
                colorOf(piece) == WHITE ? w : ScorePair{-w.mid, -w.end};
        }
        trace->phase = phase;
        trace->total = total;
    }

    // 15. The side to move's view.
    return pos.sideToMove == WHITE ? score : -score;
}

}  // namespace

int Evaluate(const Position& pos, AttackMap& attacks, PawnTable& pawns) {
    return evaluate<false>(pos, attacks, pawns, nullptr);
}

int EvaluateTraced(const Position& pos, AttackMap& attacks, PawnTable& pawns, EvalTrace& trace) {
    trace = EvalTrace{};
    trace.score = evaluate<true>(pos, attacks, pawns, &trace);
    return trace.score;
}
