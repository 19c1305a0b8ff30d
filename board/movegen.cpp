#include "board/movegen.h"

namespace {

inline void add(MoveList& list, Move m) { list.entries[list.count++].move = m; }

inline void addPromotions(MoveList& list, int from, int to, int captured, int pawn) {
    int c = pawn & 1;
    add(list, makeMoveCode(from, to, QUEEN | c, captured, pawn));
    add(list, makeMoveCode(from, to, ROOK | c, captured, pawn));
    add(list, makeMoveCode(from, to, BISHOP | c, captured, pawn));
    add(list, makeMoveCode(from, to, KNIGHT | c, captured, pawn));
}

// Moves of one piece kind onto `targets`, the attack set given by `attacks`.
template <typename AttackFn>
inline void addPieceMoves(const Position& pos, MoveList& list, int piece, Bitboard targets, AttackFn attacks) {
    Bitboard set = pos.pieces[piece];
    while (set) {
        Square from = popSquare(set);
        Bitboard dest = attacks(from) & targets;
        while (dest) {
            Square to = popSquare(dest);
            add(list, makeMoveCode(from, to, 0, pos.board[to], piece));
        }
    }
}

inline void addEnPassant(const Position& pos, MoveList& list, int us) {
    if (pos.epSquare == NO_SQUARE) return;
    int pawn = PAWN | us;
    Bitboard set = PawnAttacks[pos.epSquare][us ^ 1] & pos.pieces[pawn];
    while (set) {
        Square from = popSquare(set);
        add(list, makeMoveCode(from, pos.epSquare, 0, PAWN | (us ^ 1), pawn));
    }
}

// Knights, bishops, rooks and queens onto `targets`.
inline void addOfficerMoves(const Position& pos, MoveList& list, int us, Bitboard targets) {
    Bitboard occ = pos.all();
    addPieceMoves(pos, list, KNIGHT | us, targets, [](Square s) { return KnightAttacks[s]; });
    addPieceMoves(pos, list, BISHOP | us, targets, [occ](Square s) { return bishopAttacks(s, occ); });
    addPieceMoves(pos, list, ROOK | us, targets, [occ](Square s) { return rookAttacks(s, occ); });
    addPieceMoves(pos, list, QUEEN | us, targets, [occ](Square s) { return queenAttacks(s, occ); });
}

inline int pushOffset(int us) { return us == WHITE ? -8 : 8; }
inline int startRow(int us) { return us == WHITE ? 6 : 1; }
inline int promotionRow(int us) { return us == WHITE ? 1 : 6; }

}  // namespace

bool canCastle(const Position& pos, int color, int wing) {
    static constexpr uint8_t rights[4] = {CASTLE_WK, CASTLE_WQ, CASTLE_BK, CASTLE_BQ};
    if ((pos.castling & rights[2 * color + wing]) == 0) return false;
    int them = color ^ 1;
    Square back = color == WHITE ? 56 : 0;  // a-file square of the back rank
    Bitboard occ = pos.all();
    if (wing == KING_SIDE) {
        if (occ & (SquareBB[back + 5] | SquareBB[back + 6])) return false;
    } else {
        if (occ & (SquareBB[back + 1] | SquareBB[back + 2] | SquareBB[back + 3])) return false;
    }
    if (isSquareAttacked(pos, pos.kingSquare[color], them)) return false;
    if (wing == KING_SIDE)
        return !isSquareAttacked(pos, back + 5, them) && !isSquareAttacked(pos, back + 6, them);
    return !isSquareAttacked(pos, back + 3, them) && !isSquareAttacked(pos, back + 2, them);
}

Bitboard evasionMask(const Position& pos) {
    int us = pos.sideToMove, them = us ^ 1;
    Square k = pos.kingSquare[us];
    Bitboard occ = pos.all();
    Bitboard mask = (PawnAttacks[k][us] & pos.pieces[PAWN | them]) | (KnightAttacks[k] & pos.pieces[KNIGHT | them]);
    Bitboard sliders = bishopAttacks(k, occ) & (pos.pieces[BISHOP | them] | pos.pieces[QUEEN | them]);
    while (sliders) {
        Square t = popSquare(sliders);
        mask |= SquareBB[t] | Between[k][t];
    }
    sliders = rookAttacks(k, occ) & (pos.pieces[ROOK | them] | pos.pieces[QUEEN | them]);
    while (sliders) {
        Square t = popSquare(sliders);
        mask |= SquareBB[t] | Between[k][t];
    }
    return mask;
}

void generateAll(const Position& pos, MoveList& list) {
    list.count = 0;
    int us = pos.sideToMove, them = us ^ 1;
    int pawn = PAWN | us;
    Bitboard occ = pos.all();
    Bitboard enemy = pos.occupied[them];
    int push = pushOffset(us);

    Bitboard pawns = pos.pieces[pawn];
    while (pawns) {
        Square from = popSquare(pawns);
        int row = rowOf(from);
        Square to = from + push;
        if (!(occ & SquareBB[to])) {
            if (row == startRow(us)) {
                add(list, makeMoveCode(from, to, 0, 0, pawn));
                if (!(occ & SquareBB[to + push])) add(list, makeMoveCode(from, to + push, 0, 0, pawn));
            } else if (row == promotionRow(us)) {
                addPromotions(list, from, to, 0, pawn);
            } else {
                add(list, makeMoveCode(from, to, 0, 0, pawn));
            }
        }
        Bitboard caps = PawnAttacks[from][us] & enemy;
        while (caps) {
            Square t = popSquare(caps);
            if (row == promotionRow(us)) addPromotions(list, from, t, pos.board[t], pawn);
            else add(list, makeMoveCode(from, t, 0, pos.board[t], pawn));
        }
    }

    addEnPassant(pos, list, us);
    addOfficerMoves(pos, list, us, ~pos.occupied[us]);
    addPieceMoves(pos, list, KING | us, ~pos.occupied[us], [](Square s) { return KingAttacks[s]; });

    if (canCastle(pos, us, KING_SIDE)) add(list, CastlingMoves[us + 2]);
    if (canCastle(pos, us, QUEEN_SIDE)) add(list, CastlingMoves[us]);
}

void generateTactical(const Position& pos, MoveList& list) {
    list.count = 0;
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
            add(list, makeMoveCode(from, from + push, QUEEN | us, 0, pawn));
        Bitboard caps = PawnAttacks[from][us] & enemy;
        while (caps) {
            Square t = popSquare(caps);
            add(list, makeMoveCode(from, t, promoting ? QUEEN | us : 0, pos.board[t], pawn));
        }
    }

    addEnPassant(pos, list, us);
    addOfficerMoves(pos, list, us, enemy);
    addPieceMoves(pos, list, KING | us, enemy, [](Square s) { return KingAttacks[s]; });
}

void generateEvasions(const Position& pos, MoveList& list) {
    list.count = 0;
    int us = pos.sideToMove, them = us ^ 1;
    int pawn = PAWN | us;
    Bitboard occ = pos.all();
    Bitboard enemy = pos.occupied[them];
    Bitboard mask = evasionMask(pos);
    int push = pushOffset(us);

    // Stepping along a checking line stays in check; squares behind the king fall to the
    // legality test.
    addPieceMoves(pos, list, KING | us, ~pos.occupied[us] & ~(mask & ~occ), [](Square s) { return KingAttacks[s]; });

    Bitboard pawns = pos.pieces[pawn];
    while (pawns) {
        Square from = popSquare(pawns);
        int row = rowOf(from);
        Square to = from + push;
        if (!(occ & SquareBB[to])) {
            if (row == startRow(us)) {
                if (mask & SquareBB[to]) add(list, makeMoveCode(from, to, 0, 0, pawn));
                if (!(occ & SquareBB[to + push]) && (mask & SquareBB[to + push]))
                    add(list, makeMoveCode(from, to + push, 0, 0, pawn));
            } else if (row == promotionRow(us)) {
                if (mask & SquareBB[to]) addPromotions(list, from, to, 0, pawn);
            } else if (mask & SquareBB[to]) {
                add(list, makeMoveCode(from, to, 0, 0, pawn));
            }
        }
        Bitboard caps = PawnAttacks[from][us] & enemy & mask;
        while (caps) {
            Square t = popSquare(caps);
            if (row == promotionRow(us)) addPromotions(list, from, t, pos.board[t], pawn);
            else add(list, makeMoveCode(from, t, 0, pos.board[t], pawn));
        }
    }

    addEnPassant(pos, list, us);
    addOfficerMoves(pos, list, us, mask & ~pos.occupied[us]);
}
