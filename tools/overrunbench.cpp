// vexa-overrunbench [RUNS]: how far a search on a short clock runs past its hard limit. For
// each clock from 5 ms to 1 s and each thread count it plays RUNS go commands through the
// command handlers, as a GUI's would arrive, and times each from the go to the search's end
// (its best move written). The table shows the hard limit and the worst overrun of it.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/params.h"
#include "platform/console.h"
#include "search/engine.h"
#include "search/tt.h"
#include "search/workers.h"
#include "tools/format.h"
#include "uci/arguments.h"
#include "uci/commands.h"
#include "uci/timecontrol.h"
#include "uci/tokens.h"

namespace {

constexpr int DEFAULT_RUNS = 20;
constexpr int HASH_MIB = 16;
constexpr int CLOCKS_MS[] = {5, 10, 13, 20, 50, 100, 200, 500, 1000};
constexpr int THREADS[] = {1, 4, 8};

// Searches alternate between a quiet opening and a sharp middle game.
const char* const Positions[] = {
    "position startpos",
    "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
};

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Milliseconds from the go to the end of the search.
double timeOneGo(Engine& engine, const Tokens& go) {
    const auto start = std::chrono::steady_clock::now();
    GoCommand(engine, go);
    // jobDepth falls to 0 once the best move has been written.
    while (engine.jobDepth.load() != 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    return millisecondsSince(start);
}

ProgramDescription overrunbenchProgram() {
    ProgramDescription program;
    program.name = VEXA_TOOL_NAME;
    program.about = std::string(VEXA_TOOL_NAME) +
                    ": how far a search on a short clock runs past its hard limit. For clocks from\n"
                    "5 ms to 1 s at Threads 1, 4 and 8 it plays go commands through the command\n"
                    "handlers and shows the worst overrun, timed from the go to the best move.\n";
    program.forms = {CommandForm{
        "",
        "",
        {PositionalArgument("RUNS", "go commands for each clock and thread count (default " +
                                        std::to_string(DEFAULT_RUNS) + ")")
             .integer(1, 1000000)}}};
    return program;
}

}  // namespace

int main(int argc, char** argv) {
    const ProgramDescription program = overrunbenchProgram();
    const CommandLine given = ParseCommandLine(program, argc, argv);
    if (const int status = AnswerCommandLine(program, given); status != COMMAND_LINE_RUNS) return status;
    const int runs = static_cast<int>(given.integer("RUNS", DEFAULT_RUNS));
    initBitboards();
    initKeys();
    InitParams();
    auto engine = std::make_unique<Engine>();
    setStartPosition(engine->position);
    if (!AllocateTT(int64_t{HASH_MIB} * TT_ENTRIES_PER_MIB)) {
        WriteText("cannot allocate the table\n");
        return 1;
    }
    SearchOutputQuiet = true;

    WriteText(Formatted("go wtime C btime C winc 100 binc 100, %d runs each; worst overrun of the hard limit, ms\n",
                        runs));
    WriteText(Formatted("%8s %8s", "clock", "hard"));
    for (int t : THREADS) WriteText(Formatted("  Threads %-3d", t));
    WriteText("\n");
    for (int clock : CLOCKS_MS) {
        const std::string c = std::to_string(clock);
        const Tokens go = splitTokens("go wtime " + c + " btime " + c + " winc 100 binc 100", COMMAND_BLANKS);
        TimeControl tc;
        FillTimeControl(tc, go, true);
        WriteText(Formatted("%8d %8u", clock, tc.hardMs));
        for (int threads : THREADS) {
            SetWorkerCount(*engine, static_cast<uint32_t>(threads - 1));
            double worst = 0;
            for (int r = 0; r < runs; r++) {
                PositionCommand(*engine, splitTokens(Positions[r % 2], COMMAND_BLANKS));
                worst = std::max(worst, timeOneGo(*engine, go) - tc.hardMs);
            }
            WriteText(Formatted("  %11.1f", worst));
        }
        WriteText("\n");
    }
    return 0;
}
