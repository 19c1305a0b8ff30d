/*
 * Writes moves as coordinate text or SAN and reads both back. Reading has no grammar of its own:
 * parseMove writes out the legal moves one by one and returns the first whose text equals the
 * input. A change to either writer therefore changes what is accepted.
 */
#include "board/notation.h"

#include "board/makemove.h"
#include "board/movegen.h"

namespace {

const char* const PromotionLetters = "    nnbbrrqq";  // by piece code 4..11
const char* const SanLetters = "  ..NNBBRRQQKK";

}  // namespace

std::string moveToText(Move m) {
    std::string text = squareName(fromSquare(m)) + squareName(toSquare(m));
    int promo = promotionOf(m);
    if (promo >= 4 && promo <= 11) text += PromotionLetters[promo];
    return text;
}

// The list should hold the legal moves of this position, since a pinned rival in it would add a
// needless disambiguation. No check or mate sign is written.
std::string moveToSan(const Position& pos, Move m, const MoveList& list) {
    if (isCastling(pos, m)) return wingOfRight(castlingRightOf(m)) == KING_SIDE ? "O-O" : "O-O-O";

    Square from = fromSquare(m), to = toSquare(m);
    int piece = pieceOf(m);
    bool pawn = typeOf(piece) == PAWN;

    std::string disambiguation;
    if (pawn && isCapture(m)) disambiguation = std::string(1, static_cast<char>('a' + fileOf(from)));

    bool rival = false, sameFile = false, sameRank = false;
    for (uint64_t i = 0; i < list.count; i++) {
        Move other = list.entries[i].move;
        // Promotions of one pawn to different pieces share origin and target, so a move from the
        // same square is no rival.
        if (other == m || toSquare(other) != to || pieceOf(other) != piece || fromSquare(other) == from) continue;
        rival = true;
        if (fileOf(fromSquare(other)) == fileOf(from)) sameFile = true;
        if (rowOf(fromSquare(other)) == rowOf(from)) sameRank = true;
    }
    if (rival) {
        std::string name = squareName(from);
        // The file is preferred, then the rank: with rooks on a1 and a5, the first goes to a3 as
        // R1a3. Both are written when one rival shares the file and another the rank.
        if (!sameFile) disambiguation = name.substr(0, 1);
        else if (!sameRank) disambiguation = name.substr(1, 1);
        else disambiguation = name;
    }

    std::string text;
    if (!pawn) text += SanLetters[piece];
    text += disambiguation;
    if (isCapture(m)) text += 'x';
    text += squareName(to);
    if (promotionOf(m)) {
        text += '=';
        text += SanLetters[promotionOf(m)];
    }
    return text;
}

Move parseMove(const std::string& input, Position& pos) {
    std::string text = input;
    // moveToSan writes none of these marks, so they must go before the texts are compared.
    while (text.size() > 2) {
        char last = text.back();
        if (last != '+' && last != '#' && last != '?' && last != '!') break;
        text.pop_back();
    }

    MoveList list;
    generateLegal(pos, list);
    for (uint64_t i = 0; i < list.count; i++)
        if (moveToText(list.entries[i].move) == text) return list.entries[i].move;
    for (uint64_t i = 0; i < list.count; i++)
        if (moveToSan(pos, list.entries[i].move, list) == text) return list.entries[i].move;
    return MOVE_NONE;
}
