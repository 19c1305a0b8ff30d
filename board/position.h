// The position record, its hash keys and FEN reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/bitboard.h"
#include "board/move.h"
#include "board/scorepair.h"
#include "eval/pawnentry.h"  // the position carries its evaluation's pawn cache (PawnTable)

constexpr int PAWN = 2, KNIGHT = 4, BISHOP = 6, ROOK = 8, QUEEN = 10, KING = 12;
constexpr int NO_PIECE = 0;

constexpr int typeOf(int piece) { return piece & ~1; }
constexpr int colorOf(int piece) { return piece & 1; }

// A null move, a capture or a pawn move: no position from before it can occur again after
// it, so the search for repetitions stops there.
constexpr bool isIrreversible(Move m) { return m == MOVE_NONE || isCapture(m) || typeOf(pieceOf(m)) == PAWN; }

// The four castling rights, numbered 2 * colour + wing in every table that has one entry per
// right: white king side, white queen side, black king side, black queen side.
constexpr int castlingRight(int color, int wing) { return 2 * color + wing; }
constexpr int colorOfRight(int right) { return right >> 1; }
constexpr int wingOfRight(int right) { return right & 1; }

// Each right's bit in the rights byte.
constexpr uint8_t CASTLE_WK = 1, CASTLE_WQ = 2, CASTLE_BK = 16, CASTLE_BQ = 32;
constexpr uint8_t CastlingRightBits[4] = {CASTLE_WK, CASTLE_WQ, CASTLE_BK, CASTLE_BQ};
// Rights bytes run from 0 to 51 (all four bits set).
constexpr int CASTLING_STATES = 52;

// The back-rank squares that castling starts from or lands on in the standard game.
constexpr Square A1 = 56, C1 = 58, D1 = 59, E1 = 60, F1 = 61, G1 = 62, H1 = 63;
constexpr Square A8 = 0, C8 = 2, D8 = 3, E8 = 4, F8 = 5, G8 = 6, H8 = 7;

// Where castling puts the king and its rook, by right, whatever squares they start from: in
// Chess960 as in the standard game, the g and f files on the king side, c and d on the queen side.
struct CastlingLanding {
    Square king, rook;
};
constexpr CastlingLanding CastlingLandings[4] = {{G1, F1}, {C1, D1}, {G8, F8}, {C8, D8}};

// The standard game's castling moves, by right: the king's two-file step from e1 or e8.
constexpr Move standardCastlingMove(int right) {
    const int color = colorOfRight(right);
    return makeMoveCode(color == WHITE ? E1 : E8, CastlingLandings[right].king, 0, 0, KING | color);
}
constexpr Move CastlingMoves[4] = {standardCastlingMove(0), standardCastlingMove(1), standardCastlingMove(2),
                                   standardCastlingMove(3)};

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The undo stack's capacity; the search adds at most MAX_PLY entries to a game's own.
constexpr int UNDO_CAPACITY = 1024;

extern const int MaterialUnits[14];

// Key tables: drawn once by initKeys, read-only afterwards.
extern uint64_t PieceKeys[64][14];
extern uint32_t PawnKeys[64][14];
extern uint64_t SideKeys[2];
extern uint64_t CastlingKeys[256];
extern uint64_t EnPassantKeys[256];

// Material plus placement of every piece code on every square, black rows negated.
// Filled by the evaluation's SetParams; the position only keeps running sums of it.
extern ScorePair PieceSquare[14][64];

struct UndoEntry {
    uint8_t castling;
    uint8_t epSquare;
    int32_t fifty;
    uint64_t key;
    Move move;
    Bitboard pinSquares;  // the position's record before the move (see Position::pinSquares)
};

// How castling goes in one game: the rook each right belongs to, and what its move needs. The
// standard game is the layout with the kings on e1/e8 and the rooks in the corners; in Chess960
// the king and the rooks may stand anywhere on the back rank. The FEN reader sets it, and moves
// never change it: a right that is lost stays lost.
struct CastlingLayout {
    // The king move of each right: in the standard game CastlingMoves, in Chess960 the king
    // taking its own rook, which is also how it is written.
    Move moves[4];
    // The square of each right's rook.
    uint8_t rookFrom[4];
    // Read for Chess960: castling is the king taking its rook and FENs name the rooks' files.
    uint8_t chess960;
    // The rights that survive a move from or to each square: all but those of a king or rook
    // that starts there.
    uint8_t rightsKept[64];
    // Squares either piece crosses or lands on, apart from the king and the rook themselves.
    Bitboard mustBeEmpty[4];
    // Squares the king crosses or lands on, none of which may be attacked.
    Bitboard kingPath[4];
    // The key of each rights byte: CastlingKeys, plus the rook's square for each right whose
    // rook is not in its corner, so that rights to different rooks never share a key.
    uint64_t keys[CASTLING_STATES];
};

struct Position {
    Bitboard pieces[14];
    Bitboard occupied[2];
    uint8_t board[64];
    uint8_t castling;
    int32_t pieceCount[14];
    uint8_t epSquare;
    int32_t fifty;
    uint64_t pieceKey;
    uint8_t kingSquare[2];
    int32_t material[2];
    uint32_t pawnKey;
    int32_t gamePly;
    int32_t psqMid, psqEnd;
    uint8_t sideToMove;
    UndoEntry undoStack[UNDO_CAPACITY];
    int32_t undoCount;
    // Squares whose piece might be pinned: moving it might expose its king (see noteCheck).
    // makeMove skips the attack test for other non-king moves; every square while nothing is
    // known.
    Bitboard pinSquares;
    // Read with the rights (castle.rightsKept by makeMove, castle.keys by positionKey); kept apart
    // from the fields above, which the evaluation's snapshots copy.
    CastlingLayout castle;
    PawnTable pawnTable;

    // A new position is empty and its pawn cache holds only zero keys, which no structure
    // matches (every pawn key starts from 1).
    Position();

    Bitboard all() const { return occupied[0] | occupied[1]; }
};

void initKeys();

inline uint64_t positionKey(const Position& pos) {
    return SideKeys[pos.sideToMove] ^ EnPassantKeys[pos.epSquare] ^ pos.castle.keys[pos.castling] ^
           pos.pieceKey;
}

// The right a king move would castle with: the mover's, on the side the king heads for (in
// Chess960, the side of the rook it takes).
constexpr int castlingRightOf(Move m) {
    return castlingRight(colorOf(pieceOf(m)), toSquare(m) > fromSquare(m) ? KING_SIDE : QUEEN_SIDE);
}

// Whether a move is castling: the king move of a right still held, by the rights from before
// the move. The rights matter: in Chess960 a king beside the square its rook has left may
// step there with the very same code.
inline bool isCastling(const CastlingLayout& castle, unsigned rights, Move m) {
    const int right = castlingRightOf(m);
    return (rights & CastlingRightBits[right]) && m == castle.moves[right];
}

// The same with the position's rights, for a move about to be made or just unmade.
inline bool isCastling(const Position& pos, Move m) { return isCastling(pos.castle, pos.castling, m); }

// Leaves the castling layout as it is: with no rights nothing reads it, and the FEN reader
// sets it anew.
void clearPosition(Position& pos);

// Sets the rights whose rook squares are given (NO_SQUARE for a right not held) and the layout
// they need, from the kings' squares; with chess960, castling moves are king-takes-rook.
void setCastling(Position& pos, const uint8_t rookFrom[4], bool chess960);

// Copies everything but the pawn cache, which only holds structure and can stay behind.
inline void copyPositionState(Position& to, const Position& from) {
    std::memcpy(static_cast<void*>(&to), &from, offsetof(Position, pawnTable));
}

// The square must be empty. Does not touch kingSquare.
inline void putPiece(Position& pos, Square s, int piece) {
    pos.pinSquares = ~0ULL;
    Bitboard b = SquareBB[s];
    pos.pieces[piece] |= b;
    pos.occupied[piece & 1] |= b;
    pos.board[s] = static_cast<uint8_t>(piece);
    pos.pieceKey ^= PieceKeys[s][piece];
    pos.pawnKey ^= PawnKeys[s][piece];
    pos.material[piece & 1] += MaterialUnits[piece];
    pos.pieceCount[piece]++;
    pos.psqMid += PieceSquare[piece][s].mid;
    pos.psqEnd += PieceSquare[piece][s].end;
}

// The exact reverse of putPiece for the code on an occupied square.
inline void removePiece(Position& pos, Square s) {
    int piece = pos.board[s];
    pos.pinSquares = ~0ULL;
    Bitboard b = SquareBB[s];
    pos.pieces[piece] ^= b;
    pos.occupied[piece & 1] ^= b;
    pos.board[s] = NO_PIECE;
    pos.pieceKey ^= PieceKeys[s][piece];
    pos.pawnKey ^= PawnKeys[s][piece];
    pos.material[piece & 1] -= MaterialUnits[piece];
    pos.pieceCount[piece]--;
    pos.psqMid -= PieceSquare[piece][s].mid;
    pos.psqEnd -= PieceSquare[piece][s].end;
}

// Prints "Invalid fen <text>" and returns false when the text is rejected. With chess960 the
// castling field may be Shredder-FEN (the rooks' files, "HAha") or X-FEN ("KQkq" for the
// outermost rook on each side, a file letter for an inner one), and the king and rooks may
// stand anywhere on the back rank.
bool setFromFen(Position& pos, const std::string& fen, bool chess960 = false);
// The same reading without the message, for callers that only ask whether a text is usable.
bool setFromFenQuietly(Position& pos, const std::string& fen, bool chess960 = false);
// The standard start in either mode; with chess960 its castling is king-takes-rook.
void setStartPosition(Position& pos, bool chess960 = false);

// The FEN of the position, its castling field in Shredder-FEN when the position was read for
// Chess960.
std::string positionToFen(const Position& pos);

// The piece code of a FEN letter, upper case for white; NO_PIECE for any other character.
int pieceFromLetter(char c);

// Recomputes keys, counts, material and piece-square sums from the placement alone: the
// reference that the fields makeMove and unmakeMove keep up to date are checked against.
void refreshDerivedFields(Position& pos);

// Drops undo entries that repetition detection can no longer reach (those before the last
// capture, pawn move or null move), and if that is not enough the oldest ones, until at
// most `keep` entries remain.
void compactUndoStack(Position& pos, int keep);

std::string squareName(Square s);
