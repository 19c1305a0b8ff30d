// vexa-perft DEPTH [FEN]: counts the leaf nodes of the move tree, making every move.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"

namespace {

uint64_t perft(Position& pos, int depth) {
    MoveList list;
    if (inCheck(pos)) generateEvasions(pos, list);
    else generateAll(pos, list);
    uint64_t nodes = 0;
    for (uint64_t i = 0; i < list.count; i++) {
        if (!makeMove(pos, list.entries[i].move)) continue;
        nodes += depth > 1 ? perft(pos, depth - 1) : 1;
        unmakeMove(pos);
    }
    return nodes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: vexa-perft DEPTH [FEN]\n");
        return 2;
    }
    initBitboards();
    initKeys();
    int depth = std::atoi(argv[1]);
    std::string fen = START_FEN;
    if (argc > 2) {
        fen = argv[2];
        for (int i = 3; i < argc; i++) fen += std::string(" ") + argv[i];
    }
    auto pos = std::make_unique<Position>();
    if (!setFromFen(*pos, fen)) return 1;

    auto start = std::chrono::steady_clock::now();
    uint64_t total = 0;
    if (depth <= 0) {
        total = 1;
    } else {
        MoveList list;
        generateAll(*pos, list);
        for (uint64_t i = 0; i < list.count; i++) {
            Move m = list.entries[i].move;
            if (!makeMove(*pos, m)) continue;
            uint64_t n = depth > 1 ? perft(*pos, depth - 1) : 1;
            unmakeMove(*pos);
            std::printf("%s: %llu\n", moveToText(m).c_str(), static_cast<unsigned long long>(n));
            total += n;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%.3f s, %.1f M leaves/s\n", seconds, total / seconds / 1e6);
    std::printf("\nNodes searched: %llu\n", static_cast<unsigned long long>(total));
    return 0;
}
