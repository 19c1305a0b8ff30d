#include "board/position.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/console.h"
#include "board/movegen.h"

const int MaterialUnits[14] = {0, 0, 0, 0, 3, 3, 3, 3, 5, 5, 10, 10, 0, 0};

uint64_t PieceKeys[64][14];
uint32_t PawnKeys[64][14];
uint64_t SideKeys[2];
uint64_t CastlingKeys[256];
uint64_t EnPassantKeys[256];
ScorePair PieceSquare[14][64];

Position::Position() {
    clearPosition(*this);
    for (PawnEntry& e : pawnTable.entries) e.key = 0;
}

void initKeys() {
    // A fixed generator: every stored or compared key depends on this exact sequence.
    uint64_t x = 30147;
    auto draw = [&x]() {
        x = x * 2862933555777941757ULL + 3037000493ULL;
        return x;
    };
    for (Square s = 0; s < 64; s++) {
        for (int p = 0; p < 14; p++) {
            PieceKeys[s][p] = draw();
            PawnKeys[s][p] = typeOf(p) == PAWN ? static_cast<uint32_t>(draw() >> 32) : 0;
        }
    }
    SideKeys[0] = draw();
    SideKeys[1] = draw();
    for (int i = 0; i < 256; i++) {
        CastlingKeys[i] = draw();
        EnPassantKeys[i] = draw();
    }
}

void clearPosition(Position& pos) {
    std::memset(pos.pieces, 0, sizeof(pos.pieces));
    std::memset(pos.occupied, 0, sizeof(pos.occupied));
    std::memset(pos.board, 0, sizeof(pos.board));
    std::memset(pos.pieceCount, 0, sizeof(pos.pieceCount));
    pos.castling = 0;
    pos.epSquare = NO_SQUARE;
    pos.fifty = 0;
    pos.pieceKey = 0;
    pos.kingSquare[WHITE] = pos.kingSquare[BLACK] = NO_SQUARE;
    pos.material[WHITE] = pos.material[BLACK] = 0;
    pos.pawnKey = 1;
    pos.gamePly = 0;
    pos.psqMid = pos.psqEnd = 0;
    pos.sideToMove = WHITE;
    pos.undoCount = 0;
}

namespace {

std::vector<std::string> splitFields(const std::string& text) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') i++;
        size_t start = i;
        while (i < text.size() && text[i] != ' ') i++;
        if (i > start) fields.push_back(text.substr(start, i - start));
    }
    return fields;
}

// Reads an integer the way atoi does, but clamps instead of overflowing.
long long readInt(const std::string& text) {
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > 1000000000LL) v = 1000000000LL;
    if (v < -1000000000LL) v = -1000000000LL;
    return v;
}

// The most moves sliders can make along the lines of one direction (ranks, say), `sliders` of
// them spread over lines of these lengths as favourably as possible. On a line of length L, s
// sliders make at most s (L - 1) moves along it, and at most 2 (L - s): only the nearest own
// piece on either side reaches a square along the line, and the sliders' own squares are not
// targets.
int lineMovesBound(const int* lengths, int lines, int sliders) {
    constexpr int NONE = -1;
    int most[65];  // by sliders placed so far
    most[0] = 0;
    for (int t = 1; t <= sliders; t++) most[t] = NONE;
    for (int l = 0; l < lines; l++) {
        const int length = lengths[l];
        for (int t = sliders; t >= 0; t--) {
            for (int s = 1; s <= length && s <= t; s++) {
                if (most[t - s] == NONE) continue;
                most[t] = std::max(most[t], most[t - s] + std::min(s * (length - 1), 2 * (length - s)));
            }
        }
    }
    return *std::max_element(most, most + sliders + 1);
}

// Whether every move list of a position reachable from this one holds one side's moves; pieces
// can only be lost or, for pawns, promote. Either of two reasons is enough:
// - material that promotions explain (at most eight pawns, every piece beyond the initial set
//   standing for a missing pawn) is the material of real games, whose positions have at most
//   218 moves, far from the list's end;
// - otherwise, a count that cannot fall short: the king's eight moves and two castlings, eight
//   per knight, and the sliders' moves along the lines they stand on (above), with each pawn
//   either a queen it may become or a pawn with three targets and four promotions on each.
//   So "4k3/8/8/8/8/8/PPPPPPPP/NNNK4 w - - 0 1" (at most 230) is read, twelve queens (274) are not.
bool moveListFits(const Position& pos, int c) {
    const int pawns = pos.pieceCount[PAWN | c];
    const int knights = pos.pieceCount[KNIGHT | c], bishops = pos.pieceCount[BISHOP | c];
    const int rooks = pos.pieceCount[ROOK | c], queens = pos.pieceCount[QUEEN | c];
    const int extra = std::max(knights - 2, 0) + std::max(bishops - 2, 0) + std::max(rooks - 2, 0) +
                      std::max(queens - 1, 0);
    if (pawns <= 8 && extra <= 8 - pawns) return true;

    static constexpr int RANKS[8] = {8, 8, 8, 8, 8, 8, 8, 8};
    static constexpr int DIAGONALS[15] = {1, 2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4, 3, 2, 1};
    constexpr int KING_MOVES = 8 + 2, KNIGHT_MOVES = 8, PAWN_MOVES = 3 * 4;
    int sliders = 0;
    for (int promoted = 0; promoted <= pawns; promoted++) {
        // Ranks and files alike, and both diagonal directions alike.
        int moves = 2 * lineMovesBound(RANKS, 8, queens + rooks + promoted) +
                    2 * lineMovesBound(DIAGONALS, 15, queens + bishops + promoted) +
                    PAWN_MOVES * (pawns - promoted);
        sliders = std::max(sliders, moves);
    }
    return KING_MOVES + KNIGHT_MOVES * knights + sliders <= MAX_MOVES;
}

bool readFen(Position& pos, const std::string& text) {
    clearPosition(pos);
    std::vector<std::string> fields = splitFields(text);
    if (fields.empty()) return false;

    int s = 0;
    for (char c : fields[0]) {
        if (c == '/') {
            if (s & 7) s = (s & ~7) + 8;
        } else if (c >= '1' && c <= '8') {
            s += c - '0';
        } else if (int piece = pieceFromLetter(c)) {
            if (s >= 64) return false;
            putPiece(pos, s, piece);
            if (typeOf(piece) == KING) pos.kingSquare[colorOf(piece)] = static_cast<uint8_t>(s);
            s++;
        } else {
            return false;
        }
        if (s > 1000) s = 1000;  // past the board either way; keeps a long run of digits from overflowing
    }

    if (fields.size() > 1) {
        if (fields[1] == "w") pos.sideToMove = WHITE;
        else if (fields[1] == "b") pos.sideToMove = BLACK;
        else return false;
    }

    if (fields.size() > 2) {
        for (char c : fields[2]) {
            const uint8_t* b = pos.board;
            switch (c) {
                case '-': break;
                case 'K': if (b[60] == (KING | WHITE) && b[63] == (ROOK | WHITE)) pos.castling |= CASTLE_WK; break;
                case 'Q': if (b[60] == (KING | WHITE) && b[56] == (ROOK | WHITE)) pos.castling |= CASTLE_WQ; break;
                case 'k': if (b[4] == (KING | BLACK) && b[7] == (ROOK | BLACK)) pos.castling |= CASTLE_BK; break;
                case 'q': if (b[4] == (KING | BLACK) && b[0] == (ROOK | BLACK)) pos.castling |= CASTLE_BQ; break;
                default: return false;
            }
        }
    }

    if (fields.size() > 3 && fields[3] != "-") {
        const std::string& f = fields[3];
        if (f.size() < 2 || f[0] < 'a' || f[0] > 'h' || f[1] < '1' || f[1] > '8') return false;
        pos.epSquare = static_cast<uint8_t>((f[0] - 'a') + 8 * ('8' - f[1]));
    }

    if (fields.size() > 4) {
        long long fifty = readInt(fields[4]);
        pos.fifty = static_cast<int32_t>(fifty < 0 ? 0 : fifty);
    }
    if (fields.size() > 5) {
        long long ply = 2 * readInt(fields[5]) + pos.sideToMove - 2;
        pos.gamePly = static_cast<int32_t>(ply < 0 ? 0 : ply);
    }

    if (pos.pieceCount[KING | WHITE] != 1 || pos.pieceCount[KING | BLACK] != 1) return false;
    if (pos.epSquare != NO_SQUARE) {
        int row = rowOf(pos.epSquare);
        if (row != (pos.sideToMove == WHITE ? 2 : 5)) return false;
        // Only a double step just made leaves a real square: the pawn stands past it, and it
        // and the square it came from are empty. Any other is dropped, key included.
        const int step = pos.sideToMove == WHITE ? 8 : -8;
        const int past = pos.epSquare + step, origin = pos.epSquare - step;
        if (pos.board[past] != (PAWN | (pos.sideToMove ^ 1)) || pos.board[pos.epSquare] != NO_PIECE ||
            pos.board[origin] != NO_PIECE)
            pos.epSquare = NO_SQUARE;
    }
    if ((pos.pieces[PAWN | WHITE] | pos.pieces[PAWN | BLACK]) & (RANK_1 | RANK_8)) return false;
    if (!moveListFits(pos, WHITE) || !moveListFits(pos, BLACK)) return false;
    // The side not to move in check would let the search capture a king.
    int them = pos.sideToMove ^ 1;
    if (isSquareAttacked(pos, pos.kingSquare[them], pos.sideToMove)) return false;
    return true;
}

}  // namespace

bool setFromFenQuietly(Position& pos, const std::string& fen) { return fen.size() >= 5 && readFen(pos, fen); }

bool setFromFen(Position& pos, const std::string& fen) {
    if (setFromFenQuietly(pos, fen)) return true;
    WriteLine("Invalid fen " + fen);
    return false;
}

void setStartPosition(Position& pos) { setFromFen(pos, START_FEN); }

int pieceFromLetter(char c) {
    // Indexed by piece code: white and black pawn, knight, bishop, rook, queen, king.
    static constexpr char LETTERS[] = "PpNnBbRrQqKk";
    for (int i = 0; i < 12; i++)
        if (LETTERS[i] == c) return PAWN + i;
    return NO_PIECE;
}

void refreshDerivedFields(Position& pos) {
    uint8_t board[64];
    std::memcpy(board, pos.board, sizeof(board));
    std::memset(pos.pieces, 0, sizeof(pos.pieces));
    std::memset(pos.occupied, 0, sizeof(pos.occupied));
    std::memset(pos.board, 0, sizeof(pos.board));
    std::memset(pos.pieceCount, 0, sizeof(pos.pieceCount));
    pos.pieceKey = 0;
    pos.pawnKey = 1;
    pos.material[WHITE] = pos.material[BLACK] = 0;
    pos.psqMid = pos.psqEnd = 0;
    for (Square s = 0; s < 64; s++)
        if (board[s]) putPiece(pos, s, board[s]);
}

void compactUndoStack(Position& pos, int keep) {
    if (pos.undoCount <= keep) return;
    // Repetition detection stops at the newest irreversible entry and still compares its key.
    int first = 0;
    for (int i = pos.undoCount - 1; i >= 0; i--) {
        if (isIrreversible(pos.undoStack[i].move)) {
            first = i;
            break;
        }
    }
    if (pos.undoCount - first > keep) first = pos.undoCount - keep;
    std::memmove(pos.undoStack, pos.undoStack + first, sizeof(UndoEntry) * (pos.undoCount - first));
    pos.undoCount -= first;
}

std::string squareName(Square s) {
    std::string name;
    name += static_cast<char>('a' + fileOf(s));
    name += static_cast<char>('8' - rowOf(s));
    return name;
}
