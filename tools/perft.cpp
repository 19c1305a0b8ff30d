// vexa-perft [--chess960] DEPTH [FEN]: counts the leaf nodes of the move tree, making every move.
// With --chess960 the FEN's castling field may name the rooks' files (Shredder-FEN) or the
// outermost rooks (X-FEN), castling is written as the king taking its rook, and the position
// is echoed as it was read, in Shredder-FEN.
// vexa-perft --suite: the reference positions at full depth, checked against known counts,
// with the speed in leaf nodes per second.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "eval/params.h"
#include "platform/console.h"
#include "search/engine.h"
#include "tools/format.h"
#include "uci/arguments.h"

namespace {

uint64_t perft(Position& pos, int depth) {
    MoveList list;
    generatePseudoLegal(pos, list);
    uint64_t nodes = 0;
    for (const MoveEntry *e = list.entries, *end = e + list.count; e != end; e++) {
        if (!makeMove(pos, e->move)) continue;
        nodes += depth > 1 ? perft(pos, depth - 1) : 1;
        unmakeMove(pos);
    }
    return nodes;
}

struct SuiteCase {
    const char* fen;
    int depth;
    uint64_t nodes;
};

const SuiteCase Suite[] = {
    {START_FEN, 6, 119060324},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 193690690},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6, 11030083},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5, 15833292},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 5, 89941194},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 5, 131966677},
};

int runSuite() {
    auto pos = std::make_unique<Position>();
    uint64_t total = 0;
    double seconds = 0;
    bool ok = true;
    for (const SuiteCase& c : Suite) {
        if (!setFromFen(*pos, c.fen)) return 1;
        auto start = std::chrono::steady_clock::now();
        uint64_t n = perft(*pos, c.depth);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        WriteText(Formatted("%s depth %d: %llu %s (%.2f s, %.1f M leaves/s)\n", c.fen, c.depth,
                            static_cast<unsigned long long>(n), n == c.nodes ? "ok" : "WRONG", s, n / s / 1e6));
        ok = ok && n == c.nodes;
        total += n;
        seconds += s;
    }
    WriteText(Formatted("\nNodes searched: %llu\nLeaves per second: %.0f\n", static_cast<unsigned long long>(total),
                        total / seconds));
    return ok ? 0 : 1;
}

// The first form counts from a position, the second runs the suite.
constexpr size_t SUITE_FORM = 1;

ProgramDescription perftProgram() {
    ProgramDescription program;
    program.name = VEXA_TOOL_NAME;
    program.about = std::string(VEXA_TOOL_NAME) +
                    ": counts the leaf nodes of the move tree, making every move, and prints the\n"
                    "count under each root move, then the total as \"Nodes searched: N\".\n";
    program.forms = {
        CommandForm{"",
                    "",
                    {FlagArgument("--chess960", "the FEN may be Shredder-FEN or X-FEN, castling is written as the king\n"
                                                "taking its rook, and the position is first printed as read"),
                     PositionalArgument("DEPTH", "plies to count (0 to " + std::to_string(MAX_PLY - 1) + ")")
                         .integer(0, MAX_PLY - 1)
                         .mandatory(),
                     WordsArgument("FEN", "the position, in as many words as it has (default: the start position)")}},
        CommandForm{"--suite", "the reference positions at full depth, checked, with leaves per second", {}},
    };
    return program;
}

}  // namespace

int main(int argc, char** argv) {
    const ProgramDescription program = perftProgram();
    const CommandLine given = ParseCommandLine(program, argc, argv);
    if (const int status = AnswerCommandLine(program, given); status != COMMAND_LINE_RUNS) return status;
    initBitboards();
    initKeys();
    InitParams();  // live piece-square sums, so that every move does the engine's full work
    if (given.form == SUITE_FORM) return runSuite();
    const bool chess960 = given.has("--chess960");
    const int depth = static_cast<int>(given.integer("DEPTH", 0));
    const std::string fen = given.text("FEN", START_FEN);
    auto pos = std::make_unique<Position>();
    if (!setFromFen(*pos, fen, chess960)) return 1;
    if (chess960) WriteText("Position: " + positionToFen(*pos) + "\n");

    auto start = std::chrono::steady_clock::now();
    uint64_t total = 0;
    if (depth <= 0) {
        total = 1;
    } else {
        // These lines are the tool's output, so they keep generateAll's order in check too
        // (generateLegal's puts the king's moves first there).
        MoveList list;
        generateAll(*pos, list);
        for (uint64_t i = 0; i < list.count; i++) {
            Move m = list.entries[i].move;
            if (!makeMove(*pos, m)) continue;
            uint64_t n = depth > 1 ? perft(*pos, depth - 1) : 1;
            unmakeMove(*pos);
            WriteText(moveToText(m) + ": " + std::to_string(n) + "\n");
            total += n;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The speed is no part of the counts, so it goes to standard error.
    std::fprintf(stderr, "%.3f s, %.1f M leaves/s\n", seconds, total / seconds / 1e6);
    WriteText("\nNodes searched: " + std::to_string(total) + "\n");
    return 0;
}
