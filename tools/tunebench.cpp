// vexa-tunebench [games.fen]: wall time of one tuning objective evaluation on one core and on
// every core, after the first evaluation has parsed the file and warmed the pawn tables.
#include <chrono>
#include <string>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/params.h"
#include "platform/console.h"
#include "platform/process.h"
#include "tools/format.h"
#include "tuner/tuner.h"
#include "uci/arguments.h"

namespace {

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

struct Timing {
    double first = 0;      // Objective of the first evaluation, which also parses the lines
    double later = 0;      // Objective of every later one (the pawn table has settled)
    double firstTime = 0;  // seconds
    double bestTime = 1e30;
    bool stable = true;
};

// The first evaluation finds the pawn table empty, so where structures share a pawn key it can
// differ from later ones, as it would on a single thread.
Timing measure(Tuner& tuner, int repeats) {
    Timing t;
    auto t0 = std::chrono::steady_clock::now();
    t.first = Objective(tuner);
    t.firstTime = seconds(t0);
    for (int k = 0; k < repeats; k++) {
        auto start = std::chrono::steady_clock::now();
        double j = Objective(tuner);
        double s = seconds(start);
        if (s < t.bestTime) t.bestTime = s;
        if (k == 0) t.later = j;
        else if (j != t.later) t.stable = false;
    }
    return t;
}

ProgramDescription tunebenchProgram() {
    ProgramDescription program;
    program.name = VEXA_TOOL_NAME;
    program.about = std::string(VEXA_TOOL_NAME) +
                    ": the wall time of one tuning objective evaluation on one core and on every\n"
                    "core the program may run on, after a first evaluation has parsed the file and\n"
                    "warmed the pawn tables.\n";
    program.forms = {CommandForm{"", "", {PositionalArgument("FILE", "the training positions (default games.fen)")}}};
    return program;
}

}  // namespace

int main(int argc, char** argv) {
    const ProgramDescription program = tunebenchProgram();
    const CommandLine given = ParseCommandLine(program, argc, argv);
    if (const int status = AnswerCommandLine(program, given); status != COMMAND_LINE_RUNS) return status;
    const std::string path = given.text("FILE", "games.fen");
    initBitboards();
    initKeys();
    InitParams();

    const int cores = UsableCpuCount();
    Tuner one(1), all(cores);
    ReadTrainingSet(one, path);
    ReadTrainingSet(all, path);
    if (one.lines.empty()) {
        WriteText(Formatted("no lines in %s\n", path.c_str()));
        return 1;
    }
    ShuffleTrainingSet(one);
    ShuffleTrainingSet(all);

    Timing one1 = measure(one, 3);
    Timing alln = measure(all, 20);
    bool same = one1.first == alln.first && one1.later == alln.later && one1.stable && alln.stable;
    WriteText(Formatted("lines            %zu (usable %zu, %zu with a shared pawn key)\n", one.lines.size(),
                        one.positions.size(), one.forced.size()));
    WriteText(Formatted("objective        %.17g first, %.17g later\n", one1.first, one1.later));
    WriteText(Formatted("first evaluation %.4f s on 1 core, %.4f s on %d cores (parsing included)\n",
                        one1.firstTime, alln.firstTime, cores));
    WriteText(Formatted("1 core           %.4f s per evaluation, %.1f evaluations/s\n", one1.bestTime,
                        1 / one1.bestTime));
    WriteText(Formatted("%d cores         %.4f s per evaluation, %.1f evaluations/s\n", cores, alln.bestTime,
                        1 / alln.bestTime));
    WriteText(Formatted("per 100000 lines %.4f s on %d cores\n",
                        alln.bestTime * 100000 / static_cast<double>(one.lines.size()), cores));
    WriteText(Formatted("speed-up         %.2f\n", one1.bestTime / alln.bestTime));
    WriteText(Formatted("same objective   %s\n", same ? "yes" : "NO"));
    return same ? 0 : 1;
}
