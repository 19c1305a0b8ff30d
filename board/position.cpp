#include "board/position.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/console.h"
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
    const uint8_t none[4] = {NO_SQUARE, NO_SQUARE, NO_SQUARE, NO_SQUARE};
    setCastling(*this, none, false);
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

// The squares from a to b, both included.
Bitboard spanOf(Square a, Square b) { return Between[a][b] | SquareBB[a] | SquareBB[b]; }

}  // namespace

void setCastling(Position& pos, const uint8_t rookFrom[4], bool chess960) {
    CastlingLayout& layout = pos.castle;
    layout.chess960 = chess960;
    pos.castling = 0;
    for (int s = 0; s < 64; s++) layout.rightsKept[s] = 0xFF;
    uint64_t rookKeys[4] = {0, 0, 0, 0};
    for (int right = 0; right < 4; right++) {
        const int color = colorOfRight(right);
        const Square back = color == WHITE ? A1 : A8;
        const Square corner = back + (wingOfRight(right) == KING_SIDE ? 7 : 0), home = back + 4;
        const CastlingLanding to = CastlingLandings[right];
        const bool held = rookFrom[right] != NO_SQUARE && pos.kingSquare[color] != NO_SQUARE;
        // A right not held keeps the standard squares, so that rights set by hand on a
        // standard position work as they always did.
        const Square king = held ? pos.kingSquare[color] : home, rook = held ? rookFrom[right] : corner;
        if (held) pos.castling |= CastlingRightBits[right];
        layout.rookFrom[right] = static_cast<uint8_t>(rook);
        // Chess960 writes every castling move as the king taking its rook, so it is made so.
        const bool standard = !chess960 && king == home && rook == corner;
        layout.moves[right] = standard ? CastlingMoves[right] : makeMoveCode(king, rook, 0, 0, KING | color);
        layout.mustBeEmpty[right] = (spanOf(king, to.king) | spanOf(rook, to.rook)) & ~(SquareBB[king] | SquareBB[rook]);
        layout.kingPath[right] = spanOf(king, to.king) & ~SquareBB[king];
        layout.rightsKept[king] &= static_cast<uint8_t>(~CastlingRightBits[right]);
        layout.rightsKept[rook] &= static_cast<uint8_t>(~CastlingRightBits[right]);
        // PieceKeys of code 1 belong to no piece: a rook off its corner adds its square's one.
        if (rook != corner) rookKeys[right] = PieceKeys[rook][1];
    }
    for (int rights = 0; rights < CASTLING_STATES; rights++) {
        uint64_t key = CastlingKeys[rights];
        for (int right = 0; right < 4; right++)
            if (rights & CastlingRightBits[right]) key ^= rookKeys[right];
        layout.keys[rights] = key;
    }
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

// The rook of `color` that the right named by `letter` belongs to, its wing set, or NO_SQUARE when
// the king or that rook is not where the right needs it: such a right is dropped. Standard
// letters need the king on e1/e8 and the rook in its corner; in Chess960 K and Q name the
// outermost rook on their side and a file letter names the rook on that file.
Square castlingRook(const Position& pos, int color, char letter, bool chess960, int& wing) {
    const Square back = color == WHITE ? A1 : A8;
    const int rook = ROOK | color;
    const Square king = pos.kingSquare[color];
    if (king == NO_SQUARE || pos.board[king] != (KING | color) || (king & ~7) != back) return NO_SQUARE;
    const int kingFile = fileOf(king);
    if (letter == 'k' || letter == 'q') {
        wing = letter == 'k' ? KING_SIDE : QUEEN_SIDE;
        if (!chess960) {
            const Square corner = back + (wing == KING_SIDE ? 7 : 0);
            return kingFile == 4 && pos.board[corner] == rook ? corner : NO_SQUARE;
        }
        const int step = wing == KING_SIDE ? -1 : 1;
        for (int f = wing == KING_SIDE ? 7 : 0; f != kingFile; f += step)
            if (pos.board[back + f] == rook) return back + f;
        return NO_SQUARE;
    }
    const int file = letter - 'a';
    if (file == kingFile || pos.board[back + file] != rook) return NO_SQUARE;
    wing = file > kingFile ? KING_SIDE : QUEEN_SIDE;
    return back + file;
}

// The castling field; false for a character that names no right. Repeated letters are harmless,
// and of two letters for one right the first holds.
bool readCastling(const Position& pos, const std::string& field, bool chess960, uint8_t rookFrom[4]) {
    for (char c : field) {
        if (c == '-') continue;
        const bool upper = c >= 'A' && c <= 'Z';
        if (!upper && !(c >= 'a' && c <= 'z')) return false;
        const int color = upper ? WHITE : BLACK;
        const char letter = static_cast<char>(upper ? c - 'A' + 'a' : c);
        const bool fileLetter = letter >= 'a' && letter <= 'h';
        if (letter != 'k' && letter != 'q' && !(chess960 && fileLetter)) return false;
        int wing = KING_SIDE;
        const Square rook = castlingRook(pos, color, letter, chess960, wing);
        const int right = castlingRight(color, wing);
        if (rook != NO_SQUARE && rookFrom[right] == NO_SQUARE) rookFrom[right] = static_cast<uint8_t>(rook);
    }
    return true;
}

bool readFen(Position& pos, const std::string& text, bool chess960) {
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

    uint8_t rookFrom[4] = {NO_SQUARE, NO_SQUARE, NO_SQUARE, NO_SQUARE};
    if (fields.size() > 2 && !readCastling(pos, fields[2], chess960, rookFrom)) return false;
    setCastling(pos, rookFrom, chess960);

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

bool setFromFenQuietly(Position& pos, const std::string& fen, bool chess960) {
    return fen.size() >= 5 && readFen(pos, fen, chess960);
}

bool setFromFen(Position& pos, const std::string& fen, bool chess960) {
    if (setFromFenQuietly(pos, fen, chess960)) return true;
    WriteLine("Invalid fen " + fen);
    return false;
}

void setStartPosition(Position& pos, bool chess960) { setFromFen(pos, START_FEN, chess960); }

std::string positionToFen(const Position& pos) {
    static constexpr char Letters[] = "  PpNnBbRrQqKk";  // by piece code
    std::string fen;
    for (int row = 0; row < 8; row++) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const int piece = pos.board[row * 8 + file];
            if (piece == NO_PIECE) {
                empty++;
                continue;
            }
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += Letters[piece];
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (row < 7) fen += '/';
    }
    fen += pos.sideToMove == WHITE ? " w " : " b ";
    std::string rights;
    for (int right = 0; right < 4; right++) {
        if (!(pos.castling & CastlingRightBits[right])) continue;
        const bool white = colorOfRight(right) == WHITE;
        char letter = wingOfRight(right) == KING_SIDE ? 'k' : 'q';
        if (pos.castle.chess960) letter = static_cast<char>('a' + fileOf(pos.castle.rookFrom[right]));
        rights += white ? static_cast<char>(letter - 'a' + 'A') : letter;
    }
    fen += rights.empty() ? "-" : rights;
    fen += ' ';
    fen += pos.epSquare == NO_SQUARE ? "-" : squareName(pos.epSquare);
    fen += ' ' + std::to_string(pos.fifty) + ' ' + std::to_string(pos.gamePly / 2 + 1);
    return fen;
}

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
