/*
 * Turns a position into encoded moves by walking its bitboards one set bit at a time. Each
 * generator opens a Writer at the start of the list, lets shared helpers append pawn, en-passant,
 * piece and king moves through it, and stores the count last, so earlier contents are overwritten.
 * The moves are pseudo-legal: one may still leave the mover's king attacked, which makeMove finds
 * out. generatePseudoLegal chooses between the evasions and the full set by whether the king is in
 * check.
 */
#include "board/movegen.h"


namespace {

// Appends through a pointer the compiler can keep in a register; the count is written once.
struct Writer {
    MoveEntry* next;
};

inline void add(Writer& out, Move m) { (out.next++)->move = m; }

inline void addPromotions(Writer& out, int from, int to, int captured, int pawn) {
    // The low bit of a piece code is its colour, so the new piece takes the pawn's.
    int c = pawn & 1;
    add(out, makeMoveCode(from, to, QUEEN | c, captured, pawn));
    add(out, makeMoveCode(from, to, ROOK | c, captured, pawn));
    add(out, makeMoveCode(from, to, BISHOP | c, captured, pawn));
    add(out, makeMoveCode(from, to, KNIGHT | c, captured, pawn));
}

// Moves of one piece kind onto `targets`, the attack set given by `attacks`.
template <typename AttackFn>
inline void addPieceMoves(const Position& pos, Writer& out, int piece, Bitboard targets, AttackFn attacks) {
    Bitboard set = pos.pieces[piece];
    while (set) {
        Square from = popSquare(set);
        Bitboard dest = attacks(from) & targets;
        while (dest) {
            Square to = popSquare(dest);
            add(out, makeMoveCode(from, to, 0, pos.board[to], piece));
        }
    }
}

inline void addEnPassant(const Position& pos, Writer& out, int us) {
    if (pos.epSquare == NO_SQUARE) return;
    int pawn = PAWN | us;
    // Pawn attacks mirror each other: the squares an enemy pawn on the en-passant square would
    // attack are those from which our pawns attack it. Up to two pawns qualify.
    Bitboard set = PawnAttacks[pos.epSquare][us ^ 1] & pos.pieces[pawn];
    while (set) {
        Square from = popSquare(set);
        // The target square is empty, so the captured pawn's code is given outright instead of
        // read from the board.
        add(out, makeMoveCode(from, pos.epSquare, 0, PAWN | (us ^ 1), pawn));
    }
}

// Knights, bishops, rooks and queens onto `targets`.
inline void addMinorAndMajorMoves(const Position& pos, Writer& out, int us, Bitboard targets) {
    Bitboard occ = pos.all();
    addPieceMoves(pos, out, KNIGHT | us, targets, [](Square s) { return KnightAttacks[s]; });
    addPieceMoves(pos, out, BISHOP | us, targets, [occ](Square s) { return bishopAttacks(s, occ); });
    addPieceMoves(pos, out, ROOK | us, targets, [occ](Square s) { return rookAttacks(s, occ); });
    addPieceMoves(pos, out, QUEEN | us, targets, [occ](Square s) { return queenAttacks(s, occ); });
}

// Rows are numbered from rank 8, so a White push subtracts 8: a pawn goes from e2 (52, row 6) to
// e3 (44), and promotes when it leaves row 1, which is rank 7.
inline int pushOffset(int us) { return us == WHITE ? -8 : 8; }
inline int startRow(int us) { return us == WHITE ? 6 : 1; }
inline int promotionRow(int us) { return us == WHITE ? 1 : 6; }

// Pushes, double pushes, promotions (all four pieces) and captures. With Masked only the
// moves onto `mask` are kept, the squares that meet a check; the full generator compiles
// without the tests.
template <bool Masked>
inline void addPawnMoves(const Position& pos, Writer& out, int us, Bitboard mask) {
    const int pawn = PAWN | us;
    const Bitboard occ = pos.all();
    const Bitboard enemy = pos.occupied[us ^ 1];
    const int push = pushOffset(us);
    auto allowed = [mask](Square s) { return !Masked || (mask & SquareBB[s]) != 0; };

    Bitboard pawns = pos.pieces[pawn];
    while (pawns) {
        Square from = popSquare(pawns);
        int row = rowOf(from);
        // No pawn may stand on its last row, or this square would fall off the board.
        Square to = from + push;
        if (!(occ & SquareBB[to])) {
            if (row == startRow(us)) {
                if (allowed(to)) add(out, makeMoveCode(from, to, 0, 0, pawn));
                // The double push does not depend on the single one being allowed: with a mask of
                // e4 alone, a pawn on e2 gets e4 but not e3. Both squares must still be empty.
                if (!(occ & SquareBB[to + push]) && allowed(to + push))
                    add(out, makeMoveCode(from, to + push, 0, 0, pawn));
            } else if (row == promotionRow(us)) {
                if (allowed(to)) addPromotions(out, from, to, 0, pawn);
            } else if (allowed(to)) {
                add(out, makeMoveCode(from, to, 0, 0, pawn));
            }
        }
        Bitboard caps = PawnAttacks[from][us] & enemy;
        if (Masked) caps &= mask;
        while (caps) {
            Square t = popSquare(caps);
            if (row == promotionRow(us)) addPromotions(out, from, t, pos.board[t], pawn);
            else add(out, makeMoveCode(from, t, 0, pos.board[t], pawn));
        }
    }
}

}  // namespace

bool canCastle(const Position& pos, int color, int wing) {
    const int right = castlingRight(color, wing);
    if ((pos.castling & CastlingRightBits[right]) == 0) return false;
    if (pos.all() & pos.castle.mustBeEmpty[right]) return false;
    const int them = color ^ 1;
    if (isSquareAttacked(pos, pos.kingSquare[color], them)) return false;
    // The squares the king crosses, then the one it lands on (g or c). Where the castling
    // rook shields that square, the test after the move catches it.
    const Square target = CastlingLandings[right].king;
    for (Bitboard crossed = pos.castle.kingPath[right] & ~SquareBB[target]; crossed;)
        if (isSquareAttacked(pos, popSquare(crossed), them)) return false;
    // A path that leaves the target out skips its attack test here; makeMove tests the king's new
    // square in any case.
    return !(pos.castle.kingPath[right] & SquareBB[target]) || !isSquareAttacked(pos, target, them);
}

// The squares where a piece other than the king takes a checker or blocks its line. With a rook on
// e8 checking a king on e1, these are e8 and e2 to e7. In a double check both checkers' squares
// and lines are merged, so a move that answers only one check is still generated and makeMove
// rejects it. Without a check the mask is empty.
Bitboard evasionMask(const Position& pos) {
    int us = pos.sideToMove, them = us ^ 1;
    Square k = pos.kingSquare[us];
    Bitboard occ = pos.all();
    Bitboard mask = (PawnAttacks[k][us] & pos.pieces[PAWN | them]) | (KnightAttacks[k] & pos.pieces[KNIGHT | them]);
    Bitboard sliders = (bishopAttacks(k, occ) & (pos.pieces[BISHOP | them] | pos.pieces[QUEEN | them])) |
                       (rookAttacks(k, occ) & (pos.pieces[ROOK | them] | pos.pieces[QUEEN | them]));
    while (sliders) {
        Square t = popSquare(sliders);
        mask |= SquareBB[t] | Between[k][t];
    }
    return mask;
}

void generateAll(const Position& pos, MoveList& list) {
    Writer out{list.entries};
    int us = pos.sideToMove;
    addPawnMoves<false>(pos, out, us, ~0ULL);
    addEnPassant(pos, out, us);
    addMinorAndMajorMoves(pos, out, us, ~pos.occupied[us]);
    addPieceMoves(pos, out, KING | us, ~pos.occupied[us], [](Square s) { return KingAttacks[s]; });

    if (canCastle(pos, us, KING_SIDE)) add(out, pos.castle.moves[castlingRight(us, KING_SIDE)]);
    if (canCastle(pos, us, QUEEN_SIDE)) add(out, pos.castle.moves[castlingRight(us, QUEEN_SIDE)]);
    list.count = static_cast<uint64_t>(out.next - list.entries);
}

// Captures, en passant and promotions to a queen, with or without a capture. Promotions to other
// pieces are left out even when they capture, as are castling and the remaining quiet moves.
void generateTactical(const Position& pos, MoveList& list) {
    Writer out{list.entries};
    int us = pos.sideToMove, them = us ^ 1;
    int pawn = PAWN | us;
    Bitboard occ = pos.all();
    Bitboard enemy = pos.occupied[them];
    int push = pushOffset(us);

    Bitboard pawns = pos.pieces[pawn];
    while (pawns) {
        Square from = popSquare(pawns);
        bool promoting = rowOf(from) == promotionRow(us);
        if (promoting && !(occ & SquareBB[from + push]))
            add(out, makeMoveCode(from, from + push, QUEEN | us, 0, pawn));
        Bitboard caps = PawnAttacks[from][us] & enemy;
        while (caps) {
            Square t = popSquare(caps);
            add(out, makeMoveCode(from, t, promoting ? QUEEN | us : 0, pos.board[t], pawn));
        }
    }

    addEnPassant(pos, out, us);
    addMinorAndMajorMoves(pos, out, us, enemy);
    addPieceMoves(pos, out, KING | us, enemy, [](Square s) { return KingAttacks[s]; });
    list.count = static_cast<uint64_t>(out.next - list.entries);
}

void generateEvasions(const Position& pos, MoveList& list) {
    Writer out{list.entries};
    int us = pos.sideToMove;
    Bitboard occ = pos.all();
    // Only the empty squares of the mask are barred to the king below, so it may still take a
    // checker beside it.
    Bitboard mask = evasionMask(pos);

    // Stepping along a checking line stays in check; squares behind the king fall to the
    // legality test.
    addPieceMoves(pos, out, KING | us, ~pos.occupied[us] & ~(mask & ~occ), [](Square s) { return KingAttacks[s]; });
    addPawnMoves<true>(pos, out, us, mask);
    // The mask is not applied here: a pawn on d5 checking a king on e4 puts d5 in the mask, yet
    // the en-passant capture that removes it lands on d6.
    addEnPassant(pos, out, us);
    addMinorAndMajorMoves(pos, out, us, mask & ~pos.occupied[us]);
    list.count = static_cast<uint64_t>(out.next - list.entries);
}
