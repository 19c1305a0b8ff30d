#include "board/makemove.h"

#include <cstddef>
#include <cstring>

#include "board/movegen.h"

const int32_t PieceValues[14] = {0, 0, 100, 100, 310, 310, 330, 330, 500, 500, 1000, 1000, 20000, 20000};

namespace {

// The position's two piece-square sums side by side, changed with one vector operation.
using SumPair = int32_t __attribute__((vector_size(8)));
static_assert(offsetof(Position, psqEnd) == offsetof(Position, psqMid) + sizeof(int32_t));

inline SumPair sumPair(const ScorePair& p) {
    SumPair v;
    std::memcpy(&v, &p, sizeof v);
    return v;
}

inline void addToSums(Position& pos, SumPair change) {
    char* sums = reinterpret_cast<char*>(&pos) + offsetof(Position, psqMid);
    SumPair v;
    std::memcpy(&v, sums, sizeof v);
    v += change;
    std::memcpy(sums, &v, sizeof v);
}

// Moves a piece between two squares, keeping every incremental field. Only pawns have pawn keys,
// so other pieces skip them; unmaking restores pieceKey from the undo entry's key instead
// (Key false).
template <bool Pawn, bool Key = true>
inline void shiftPiece(Position& pos, unsigned piece, unsigned from, unsigned to) {
    Bitboard b = SquareBB[from] | SquareBB[to];
    pos.pieces[piece] ^= b;
    pos.occupied[piece & 1] ^= b;
    pos.board[from] = NO_PIECE;
    pos.board[to] = static_cast<uint8_t>(piece);
    if (Key) pos.pieceKey ^= PieceKeys[from][piece] ^ PieceKeys[to][piece];
    if (Pawn) pos.pawnKey ^= PawnKeys[from][piece] ^ PawnKeys[to][piece];
    addToSums(pos, sumPair(PieceSquare[piece][to]) - sumPair(PieceSquare[piece][from]));
}

// removePiece and putPiece for a code the move already names, without reading the board.
template <bool Key = true>
inline void takeOff(Position& pos, unsigned s, unsigned piece) {
    Bitboard b = SquareBB[s];
    pos.pieces[piece] ^= b;
    pos.occupied[piece & 1] ^= b;
    if (Key) pos.pieceKey ^= PieceKeys[s][piece];
    pos.pawnKey ^= PawnKeys[s][piece];
    pos.material[piece & 1] -= MaterialUnits[piece];
    pos.pieceCount[piece]--;
    addToSums(pos, -sumPair(PieceSquare[piece][s]));
}

template <bool Key = true>
inline void putOn(Position& pos, unsigned s, unsigned piece) {
    Bitboard b = SquareBB[s];
    pos.pieces[piece] ^= b;
    pos.occupied[piece & 1] ^= b;
    pos.board[s] = static_cast<uint8_t>(piece);
    if (Key) pos.pieceKey ^= PieceKeys[s][piece];
    pos.pawnKey ^= PawnKeys[s][piece];
    pos.material[piece & 1] += MaterialUnits[piece];
    pos.pieceCount[piece]++;
    addToSums(pos, sumPair(PieceSquare[piece][s]));
}

// Castling puts the king and its rook on their squares for the wing. Either may already stand
// there, or they may swap, so both leave the board before either lands.
template <bool Key = true>
inline void castlePieces(Position& pos, unsigned us, unsigned kingFrom, unsigned kingTo, unsigned rookFrom,
                         unsigned rookTo) {
    const unsigned king = KING | us, rook = ROOK | us;
    pos.pieces[king] ^= SquareBB[kingFrom] ^ SquareBB[kingTo];
    pos.pieces[rook] ^= SquareBB[rookFrom] ^ SquareBB[rookTo];
    pos.occupied[us] ^= SquareBB[kingFrom] ^ SquareBB[kingTo] ^ SquareBB[rookFrom] ^ SquareBB[rookTo];
    pos.board[kingFrom] = pos.board[rookFrom] = NO_PIECE;
    pos.board[kingTo] = static_cast<uint8_t>(king);
    pos.board[rookTo] = static_cast<uint8_t>(rook);
    if (Key)
        pos.pieceKey ^= PieceKeys[kingFrom][king] ^ PieceKeys[kingTo][king] ^ PieceKeys[rookFrom][rook] ^
                        PieceKeys[rookTo][rook];
    addToSums(pos, sumPair(PieceSquare[king][kingTo]) - sumPair(PieceSquare[king][kingFrom]) +
                       sumPair(PieceSquare[rook][rookTo]) - sumPair(PieceSquare[rook][rookFrom]));
    pos.kingSquare[us] = static_cast<uint8_t>(kingTo);
}

// The square of the pawn an en-passant capture onto `to` takes.
inline unsigned passedPawnSquare(unsigned mover, unsigned to) { return mover == WHITE ? to + 8 : to - 8; }

// The exchange on t as a sequence: each side in turn takes with its least valuable attacker
// (the highest-numbered square among equals) or stops, keeping what it stands on. Walking
// forward records what each side keeps by stopping; folding back picks each side's better
// choice. Sliders lined up behind a capturer join once it has left occ.
int exchange(const Position& pos, unsigned t, unsigned side, int stand, int onTarget, Bitboard occ) {
    const Bitboard* p = pos.pieces;
    const Bitboard diagonal = p[BISHOP] | p[BISHOP + 1] | p[QUEEN] | p[QUEEN + 1];
    const Bitboard straight = p[ROOK] | p[ROOK + 1] | p[QUEEN] | p[QUEEN + 1];
    const Bitboard leapers = (PawnAttacks[t][BLACK] & p[PAWN | WHITE]) | (PawnAttacks[t][WHITE] & p[PAWN | BLACK]) |
                             (KnightAttacks[t] & (p[KNIGHT] | p[KNIGHT + 1])) |
                             (KingAttacks[t] & (p[KING] | p[KING + 1]));
    // Attackers of both colours; a capturer leaving can only uncover a slider on its own line.
    Bitboard attackers = (rookAttacks(t, occ) & straight) | (bishopAttacks(t, occ) & diagonal) | leapers;
    int stands[34];  // one level per piece that can take, plus the last
    int levels = 0;
    for (;;) {
        stands[levels++] = stand;
        const Bitboard mine = attackers & occ & pos.occupied[side];
        if (!mine) break;
        int type = PAWN;
        Bitboard of = mine & p[PAWN | side];
        while (!of) {
            type += 2;
            of = mine & p[type | side];
        }
        stand = -(stand + onTarget);
        onTarget = PieceValues[type];
        occ ^= SquareBB[lsbSquareIndex(of)];
        side ^= 1;
        if (type != KNIGHT && type != ROOK) attackers |= bishopAttacks(t, occ) & diagonal;
        if (type == ROOK || type == QUEEN || type == KING) attackers |= rookAttacks(t, occ) & straight;
    }
    int value = stands[--levels];
    while (levels > 0) {
        const int keep = stands[--levels];
        value = keep > -value ? keep : -value;
    }
    return value;
}

// The piece movement of king moves, promotions and en-passant captures.
[[gnu::noinline]] void makeSpecial(Position& pos, Move m, unsigned us, unsigned ep) {
    const unsigned from = fromSquare(m), to = toSquare(m);
    const unsigned piece = pieceOf(m), captured = capturedOf(m);

    if (captured) {
        pos.fifty = 0;
        if (to == ep) {
            takeOff(pos, passedPawnSquare(us, to), captured);
            pos.board[passedPawnSquare(us, to)] = NO_PIECE;
        } else {
            takeOff(pos, to, captured);  // the mover's code overwrites the board square below
        }
    }

    switch (typeOf(piece)) {
    case PAWN:
        pos.fifty = 0;
        if (unsigned promo = promotionOf(m)) {
            // The pawn leaves the board and the new piece appears on `to`.
            takeOff(pos, from, piece);
            pos.board[from] = NO_PIECE;
            putOn(pos, to, promo);
        } else {
            shiftPiece<true>(pos, piece, from, to);
        }
        break;
    case KING:
        // The rights held before the move, which the undo entry keeps.
        if (isCastling(pos.castle, pos.undoStack[pos.undoCount - 1].castling, m)) {
            const int right = castlingRightOf(m);
            castlePieces(pos, us, from, CastlingLandings[right].king, pos.castle.rookFrom[right],
                         CastlingLandings[right].rook);
        } else {
            shiftPiece<false>(pos, piece, from, to);
            pos.kingSquare[us] = static_cast<uint8_t>(to);
        }
        break;
    default:
        shiftPiece<false>(pos, piece, from, to);
        break;
    }
}

}  // namespace

bool makeMove(Position& pos, Move m) {
    const unsigned us = pos.sideToMove;
    const unsigned ep = pos.epSquare;

    UndoEntry& u = pos.undoStack[pos.undoCount++];
    u.castling = pos.castling;
    u.epSquare = static_cast<uint8_t>(ep);
    u.pinSquares = pos.pinSquares;
    u.fifty = pos.fifty;
    u.key = positionKey(pos);
    u.move = m;
    pos.pinSquares = ~0ULL;

    const unsigned from = fromSquare(m), to = toSquare(m);
    pos.fifty++;
    pos.epSquare = NO_SQUARE;
    pos.castling &= pos.castle.rightsKept[from] & pos.castle.rightsKept[to];
    pos.gamePly++;
    pos.sideToMove = static_cast<uint8_t>(us ^ 1);

    const unsigned piece = pieceOf(m), captured = capturedOf(m);
    if (promotionOf(m) || typeOf(piece) == KING || to == ep) {
        makeSpecial(pos, m, us, ep);
    } else {
        if (captured) {
            pos.fifty = 0;
            takeOff(pos, to, captured);  // shiftPiece overwrites the board square
        }
        shiftPiece<false>(pos, piece, from, to);
        if (typeOf(piece) == PAWN) {
            pos.fifty = 0;
            pos.pawnKey ^= PawnKeys[from][piece] ^ PawnKeys[to][piece];
            if ((from ^ to) == 16) pos.epSquare = static_cast<uint8_t>((from + to) / 2);
        }
        // Known out of check, a piece that stands on no pin square cannot expose its king.
        if (!(u.pinSquares & SquareBB[from])) return true;
    }

    if (isSquareAttacked(pos, pos.kingSquare[us], us ^ 1)) {
        unmakeMove(pos);
        return false;
    }
    return true;
}

namespace {

// King moves, promotions and en-passant captures, after the scalar fields (the rights among
// them) are restored.
[[gnu::noinline]] void unmakeSpecial(Position& pos, Move m, unsigned mover) {
    const unsigned from = fromSquare(m), to = toSquare(m);
    const unsigned piece = pieceOf(m), captured = capturedOf(m);

    switch (typeOf(piece)) {
    case PAWN:
        if (unsigned promo = promotionOf(m)) {
            takeOff<false>(pos, to, promo);
            pos.board[to] = NO_PIECE;
            putOn<false>(pos, from, piece);
        } else {
            shiftPiece<true, false>(pos, piece, to, from);
        }
        break;
    case KING:
        if (isCastling(pos, m)) {
            const int right = castlingRightOf(m);
            castlePieces<false>(pos, mover, CastlingLandings[right].king, from, CastlingLandings[right].rook,
                                pos.castle.rookFrom[right]);
        } else {
            shiftPiece<false, false>(pos, piece, to, from);
            pos.kingSquare[mover] = static_cast<uint8_t>(from);
        }
        break;
    default:
        shiftPiece<false, false>(pos, piece, to, from);
        break;
    }

    if (captured) putOn<false>(pos, to == pos.epSquare ? passedPawnSquare(mover, to) : to, captured);
}

}  // namespace

void unmakeMove(Position& pos) {
    if (pos.undoCount <= 0) return;
    const UndoEntry& u = pos.undoStack[--pos.undoCount];
    const Move m = u.move;
    pos.castling = u.castling;
    pos.epSquare = u.epSquare;
    pos.pinSquares = u.pinSquares;
    pos.fifty = u.fifty;
    pos.gamePly--;
    const unsigned mover = pos.sideToMove ^ 1u;
    pos.sideToMove = static_cast<uint8_t>(mover);
    // The entry's key holds the piece key of the restored position.
    pos.pieceKey = u.key ^ SideKeys[mover] ^ EnPassantKeys[u.epSquare] ^ pos.castle.keys[u.castling];

    const unsigned piece = pieceOf(m), captured = capturedOf(m);
    const unsigned from = fromSquare(m), to = toSquare(m);
    if (promotionOf(m) || typeOf(piece) == KING || to == u.epSquare) return unmakeSpecial(pos, m, mover);
    shiftPiece<false, false>(pos, piece, to, from);
    if (typeOf(piece) == PAWN) pos.pawnKey ^= PawnKeys[from][piece] ^ PawnKeys[to][piece];
    if (captured) putOn<false>(pos, to, captured);
}

void makeNullMove(Position& pos) {
    UndoEntry& u = pos.undoStack[pos.undoCount++];
    u.castling = pos.castling;
    u.epSquare = pos.epSquare;
    u.pinSquares = pos.pinSquares;
    u.fifty = pos.fifty;
    u.key = positionKey(pos);
    u.move = MOVE_NONE;
    pos.pinSquares = ~0ULL;
    pos.epSquare = NO_SQUARE;
    pos.gamePly++;
    pos.sideToMove ^= 1;
}

void unmakeNullMove(Position& pos) {
    if (pos.undoCount <= 0) return;
    const UndoEntry& u = pos.undoStack[--pos.undoCount];
    pos.castling = u.castling;
    pos.epSquare = u.epSquare;
    pos.pinSquares = u.pinSquares;
    pos.fifty = u.fifty;
    pos.gamePly--;
    pos.sideToMove ^= 1;
}

void generateLegal(Position& pos, MoveList& list) {
    generatePseudoLegal(pos, list);
    MoveEntry* kept = list.entries;
    for (const MoveEntry* e = list.entries, *end = e + list.count; e != end; e++) {
        if (!makeMove(pos, e->move)) continue;
        unmakeMove(pos);
        (kept++)->move = e->move;
    }
    list.count = static_cast<uint64_t>(kept - list.entries);
}

bool isLegal(Position& pos, Move m) {
    if (m == MOVE_NONE) return false;
    MoveList list;
    generatePseudoLegal(pos, list);
    for (uint64_t i = 0; i < list.count; i++) {
        if (list.entries[i].move != m) continue;
        if (!makeMove(pos, m)) return false;
        unmakeMove(pos);
        return true;
    }
    return false;
}

int repetitionCount(const Position& pos) {
    uint64_t key = positionKey(pos);
    int count = 1;
    for (int i = pos.undoCount - 1; i >= 0; i--) {
        const UndoEntry& u = pos.undoStack[i];
        if (u.key == key) count++;
        if (isIrreversible(u.move)) break;
    }
    return count;
}

int see(const Position& pos, Move m) {
    // Castling lands the king on a safe square, or the move is illegal; in Chess960 its code
    // names the rook's square, where the king does not stay. The piece is tested first, as
    // see runs for most moves and few of them are the king's.
    if (typeOf(pieceOf(m)) == KING && isCastling(pos, m)) return 0;
    const ExchangeStart s = exchangeStart(m);
    Bitboard occ = pos.all() ^ SquareBB[fromSquare(m)];
    return -exchange(pos, static_cast<unsigned>(toSquare(m)), pos.sideToMove ^ 1u, -s.gain, s.onTarget, occ);
}
