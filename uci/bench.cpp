/*
 * Runs one search on each entry of a fixed position list, on the calling thread, and prints a line
 * for each before a closing total. One Engine and one transposition table serve the whole run, so
 * each pass of the loop sets the position, clears what the last search left, and only then
 * searches and reads the node counter. Only the search itself is timed. A table that cannot be
 * allocated or a FEN that is rejected ends the run with status 1 and no total line.
 */
#include "uci/bench.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/console.h"
#include "board/notation.h"
#include "board/position.h"
#include "search/engine.h"
#include "search/iterate.h"
#include "search/tt.h"
#include "uci/options.h"

namespace {

// Part of what fixes the node total: another size can change which entries survive in the table,
// and with them the shape of the search.
constexpr int BENCH_HASH_MIB = 16;

// Adding, removing or editing an entry changes the node total, so totals compare only between runs
// over the same list.
const char* const BenchPositions[] = {
    // Openings.
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2",
    "rnbqkb1r/pppp1ppp/5n2/4p3/2B1P3/8/PPPP1PPP/RNBQK1NR w KQkq - 2 3",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "rnbqkb1r/ppp1pppp/5n2/3p4/2PP4/8/PP2PPPP/RNBQKBNR w KQkq - 1 3",
    "rnbqk2r/ppppppbp/5np1/8/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4",
    // Middle games.
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1",
    "3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - - 0 1",
    "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - 0 1",
    "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 1",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
    "2r3k1/pppR1pp1/4p3/4P1P1/5P2/1P4K1/P1P5/8 w - - 0 1",
    "1nk1r1r1/pp2n1pp/4p3/q2pPp1N/b1pP1P2/B1P2R2/2P1B1PP/R2Q2K1 w - - 0 1",
    "4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8 w - - 0 1",
    "2kr1bnr/pbpq4/2n1pp2/3p3p/3P1P1B/2N2N1Q/PPP3PP/2KR1B1R w - - 0 1",
    "3rr1k1/pp3pp1/1qn2np1/8/3p4/PP1R1P2/2P1NQPP/R1B3K1 b - - 0 1",
    "2r1nrk1/p2q1ppp/bp1p4/n1pPp3/P1P1P3/2PBB1N1/4QPPP/R4RK1 w - - 0 1",
    "r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1 b - - 0 1",
    "r2q1rk1/4bppp/p2p4/2pP4/3pP3/3Q4/PP1B1PPP/R3R1K1 w - - 0 1",
    "rnb2r1k/pp2p2p/2pp2p1/q2P1p2/8/1Pb2NP1/PB2PPBP/R2Q1RK1 w - - 0 1",
    "2r3k1/1p2q1pp/2b1pr2/p1pp4/6Q1/1P1PP1R1/P1PN2PP/5RK1 w - - 0 1",
    // Tactics.
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
    "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - 0 1",
    "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - 0 1",
    "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - 0 1",
    "5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - 0 1",
    // End games.
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1",
    "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1",
    "8/5pk1/6p1/8/8/6P1/r4PK1/3R4 w - - 0 1",
    "8/8/8/3k4/8/8/2r5/K3Q3 w - - 0 1",
    "8/4kp2/6p1/1pb5/4P3/2B2P2/6PP/7K b - - 0 1",
    "2k5/8/1pP1K3/1P6/8/8/8/8 w - - 0 1",
    // Mates.
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10",
    "8/8/8/8/8/5K2/6R1/7k w - - 0 1",
};

}  // namespace

int RunBench(int depth) {
    if (!AllocateTT(BENCH_HASH_MIB * TT_ENTRIES_PER_MIB)) {
        WriteLine(TT_FAILURE);
        return 1;
    }
    auto engine = std::make_unique<Engine>();
    // GoCommand sets the same mark before it posts a job; no go command runs here.
    engine->isMain = 1;
    // The real reporting path runs, but its lines would drown the summary.
    SearchOutputQuiet = true;

    // Taken from the array itself, so the list can change length without another edit.
    const int count = static_cast<int>(sizeof(BenchPositions) / sizeof(BenchPositions[0]));
    uint64_t totalNodes = 0;
    // Summed in the clock's own ticks, because the printed milliseconds are cut to whole numbers:
    // ten searches of 0.9 ms each show 0 ms, yet add up to 9 ms here.
    std::chrono::steady_clock::duration totalTime{};
    char line[160];
    for (int i = 0; i < count; i++) {
        if (!setFromFen(engine->position, BenchPositions[i])) return 1;
        // Without these clearings a position's node count would depend on the positions searched
        // before it.
        ClearTT();
        ResetForNewGame(*engine);
        AgeTT();  // as the go command does
        // Made afresh for each position, with the depth as the one limit set here.
        SearchLimits limits;
        limits.depthLimit = static_cast<uint32_t>(depth);

        auto start = std::chrono::steady_clock::now();
        // The same 1 and full score window that GoCommand posts as a job, but called directly, so
        // the search has ended when the call returns.
        IterativeDeepening(*engine, limits, 1, -SCORE_INF, SCORE_INF);
        auto spent = std::chrono::steady_clock::now() - start;

        // Added as this position's nodes alone, which requires the counter to start from zero for
        // each search.
        uint64_t nodes = engine->nodes.load();
        totalNodes += nodes;
        totalTime += spent;
        long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(spent).count();
        std::snprintf(line, sizeof line, "Position %2d/%d: depth %d nodes %llu time %lld ms bestmove %s", i + 1,
                      count, depth, static_cast<unsigned long long>(nodes), ms, moveToText(engine->bestMove).c_str());
        WriteLine(line);
    }

    long long us = std::chrono::duration_cast<std::chrono::microseconds>(totalTime).count();
    // Keeps the division below from dividing by zero. The speed multiplies before it divides, so
    // no fraction is lost early: 3000000 nodes in 1500000 microseconds give 2000000 nps.
    if (us < 1) us = 1;
    // Test frameworks read the count and the speed from the end of the output; a position
    // line names its nodes too, so this last line must hold both.
    std::snprintf(line, sizeof line, "%llu nodes %llu nps", static_cast<unsigned long long>(totalNodes),
                  static_cast<unsigned long long>(totalNodes * 1000000 / us));
    WriteLine(line);
    return 0;
}
