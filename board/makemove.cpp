#include "board/makemove.h"

#include "board/movegen.h"

const int32_t PieceValues[14] = {0, 0, 100, 100, 310, 310, 330, 330, 500, 500, 1000, 1000, 20000, 20000};

namespace {

// Castling rights that survive a move from or to each square.
constexpr auto makeCastlingClear() {
    struct Table { uint8_t v[64]; } t{};
    for (int s = 0; s < 64; s++) t.v[s] = 0xFF;
    t.v[0] = 0xDF;
    t.v[4] = 0xCF;
    t.v[7] = 0xEF;
    t.v[56] = 0xFD;
    t.v[60] = 0xFC;
    t.v[63] = 0xFE;
    return t;
}
constexpr auto CastlingClear = makeCastlingClear();

// Moves a piece between two squares, keeping every incremental field.
inline void shiftPiece(Position& pos, int piece, Square from, Square to) {
    Bitboard b = SquareBB[from] | SquareBB[to];
    pos.pieces[piece] ^= b;
    pos.occupied[piece & 1] ^= b;
    pos.board[from] = NO_PIECE;
    pos.board[to] = static_cast<uint8_t>(piece);
    pos.pieceKey ^= PieceKeys[from][piece] ^ PieceKeys[to][piece];
    pos.pawnKey ^= PawnKeys[from][piece] ^ PawnKeys[to][piece];
    pos.psqMid += PieceSquare[piece][to].mid - PieceSquare[piece][from].mid;
    pos.psqEnd += PieceSquare[piece][to].end - PieceSquare[piece][from].end;
}

int exchange(const Position& pos, Square t, int side, int stand, int onTarget, Bitboard occ) {
    Bitboard rooks = pos.pieces[ROOK | side] | pos.pieces[QUEEN | side];
    Bitboard bishops = pos.pieces[BISHOP | side] | pos.pieces[QUEEN | side];
    Bitboard attackers = ((rookAttacks(t, occ) & rooks) | (bishopAttacks(t, occ) & bishops) |
                          (PawnAttacks[t][side ^ 1] & pos.pieces[PAWN | side]) |
                          (KingAttacks[t] & pos.pieces[KING | side]) |
                          (KnightAttacks[t] & pos.pieces[KNIGHT | side])) &
                         occ;
    if (!attackers) return stand;
    int best = 20001;
    Square from = NO_SQUARE;
    while (attackers) {
        Square s = popSquare(attackers);
        int v = PieceValues[pos.board[s]];
        if (v < best) {
            best = v;
            from = s;
        }
    }
    int reply = -exchange(pos, t, side ^ 1, -(stand + onTarget), best, occ ^ SquareBB[from]);
    return stand > reply ? stand : reply;
}

}  // namespace

bool makeMove(Position& pos, Move m) {
    int us = pos.sideToMove;
    Square from = fromSquare(m), to = toSquare(m);
    int piece = pieceOf(m);

    UndoEntry& u = pos.undoStack[pos.undoCount++];
    u.castling = pos.castling;
    u.epSquare = pos.epSquare;
    u.fifty = pos.fifty;
    u.key = positionKey(pos);
    u.move = m;

    pos.fifty++;
    if (isCapture(m)) {
        pos.fifty = 0;
        if (to == pos.epSquare) removePiece(pos, us == WHITE ? to + 8 : to - 8);
        else removePiece(pos, to);
    }
    shiftPiece(pos, piece, from, to);
    pos.epSquare = NO_SQUARE;

    if (typeOf(piece) == PAWN) {
        pos.fifty = 0;
        if (from - to == 16 || to - from == 16) {
            pos.epSquare = static_cast<uint8_t>(us == WHITE ? from - 8 : from + 8);
        } else if (promotionOf(m)) {
            removePiece(pos, to);
            putPiece(pos, to, promotionOf(m));
        }
    } else if (typeOf(piece) == KING) {
        pos.kingSquare[us] = static_cast<uint8_t>(to);
        Square back = us == WHITE ? 56 : 0;
        if (m == CastlingMoves[us + 2]) {
            removePiece(pos, back + 7);
            putPiece(pos, back + 5, ROOK | us);
        } else if (m == CastlingMoves[us]) {
            removePiece(pos, back);
            putPiece(pos, back + 3, ROOK | us);
        }
    }

    pos.castling &= CastlingClear.v[from] & CastlingClear.v[to];
    pos.gamePly++;
    pos.sideToMove ^= 1;

    if (isSquareAttacked(pos, pos.kingSquare[us], us ^ 1)) {
        unmakeMove(pos);
        return false;
    }
    return true;
}

void unmakeMove(Position& pos) {
    if (pos.undoCount <= 0) return;
    const UndoEntry& u = pos.undoStack[--pos.undoCount];
    Move m = u.move;
    pos.castling = u.castling;
    pos.epSquare = u.epSquare;
    pos.fifty = u.fifty;

    int mover = pos.sideToMove ^ 1;
    Square from = fromSquare(m), to = toSquare(m);
    int piece = pieceOf(m);

    if (promotionOf(m)) {
        removePiece(pos, to);
        putPiece(pos, from, piece);
    } else {
        shiftPiece(pos, piece, to, from);
    }
    if (isCapture(m)) {
        if (to == pos.epSquare) putPiece(pos, mover == WHITE ? to + 8 : to - 8, capturedOf(m));
        else putPiece(pos, to, capturedOf(m));
    }
    if (typeOf(piece) == KING) {
        pos.kingSquare[mover] = static_cast<uint8_t>(from);
        Square back = mover == WHITE ? 56 : 0;
        if (m == CastlingMoves[mover + 2]) {
            removePiece(pos, back + 5);
            putPiece(pos, back + 7, ROOK | mover);
        } else if (m == CastlingMoves[mover]) {
            removePiece(pos, back + 3);
            putPiece(pos, back, ROOK | mover);
        }
    }
    pos.gamePly--;
    pos.sideToMove ^= 1;
}

void makeNullMove(Position& pos) {
    UndoEntry& u = pos.undoStack[pos.undoCount++];
    u.castling = pos.castling;
    u.epSquare = pos.epSquare;
    u.fifty = pos.fifty;
    u.key = positionKey(pos);
    u.move = MOVE_NONE;
    pos.epSquare = NO_SQUARE;
    pos.gamePly++;
    pos.sideToMove ^= 1;
}

void unmakeNullMove(Position& pos) {
    if (pos.undoCount <= 0) return;
    const UndoEntry& u = pos.undoStack[--pos.undoCount];
    pos.castling = u.castling;
    pos.epSquare = u.epSquare;
    pos.fifty = u.fifty;
    pos.gamePly--;
    pos.sideToMove ^= 1;
}

int repetitionCount(const Position& pos) {
    uint64_t key = positionKey(pos);
    int count = 1;
    for (int i = pos.undoCount - 1; i >= 0; i--) {
        const UndoEntry& u = pos.undoStack[i];
        if (u.key == key) count++;
        if (u.move == MOVE_NONE || isCapture(u.move) || pieceOf(u.move) <= 3) break;
    }
    return count;
}

int see(const Position& pos, Move m) {
    int gain = PieceValues[capturedOf(m)];
    int onTarget = PieceValues[pieceOf(m)];
    if (promotionOf(m)) {
        gain += PieceValues[promotionOf(m)] - 100;
        onTarget = PieceValues[promotionOf(m)];
    }
    Bitboard occ = pos.all() ^ SquareBB[fromSquare(m)];
    return -exchange(pos, toSquare(m), pos.sideToMove ^ 1, -gain, onTarget, occ);
}
