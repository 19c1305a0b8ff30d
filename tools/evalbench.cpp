// vexa-evalbench [FILE] [TRIALS]: static evaluations per second over a file of positions
// ("result FEN" lines, ../shared/data/games-small.fen by default), with a warm pawn cache
// (every probe hits) and a cold one (every probe recomputes the pawn structure).
// Each trial runs over all positions ten times; the best and the median trial are shown,
// since on a shared machine the best trial is the one least disturbed by others.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "platform/console.h"
#include "tools/format.h"
#include "uci/arguments.h"

namespace {

// A Position carries an 11 MiB pawn cache, so the preloaded positions keep only the fields
// before the undo stack and are copied into one working position for each evaluation.
constexpr size_t SNAPSHOT_BYTES = offsetof(Position, undoStack);
constexpr int ROUNDS_PER_TRIAL = 10;
constexpr int DEFAULT_TRIALS = 25;
constexpr const char* DEFAULT_FILE = "../shared/data/games-small.fen";

struct Snapshot {
    unsigned char bytes[SNAPSHOT_BYTES];
};

inline void load(Position& pos, const Snapshot& snap) {
    std::memcpy(static_cast<void*>(&pos), snap.bytes, SNAPSHOT_BYTES);
}

struct Timing {
    double best, median;
};

// Nanoseconds per position of `pass` (one walk over all positions), best and median trial.
template <typename Pass>
Timing measure(int trials, size_t positions, Pass&& pass) {
    std::vector<double> ns;
    for (int t = 0; t < trials; t++) {
        auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < ROUNDS_PER_TRIAL; r++) pass();
        std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        ns.push_back(elapsed.count() / (static_cast<double>(positions) * ROUNDS_PER_TRIAL));
    }
    std::sort(ns.begin(), ns.end());
    return Timing{ns.front(), ns[ns.size() / 2]};
}

void report(const char* label, Timing t, Timing load) {
    WriteText(Formatted("%-16s %7.1f ns per evaluation (%6.1f without loading), %5.2f M evals/s; median %7.1f\n",
                        label, t.best, t.best - load.best, 1e3 / t.best, t.median));
}

ProgramDescription evalbenchProgram() {
    ProgramDescription program;
    program.name = VEXA_TOOL_NAME;
    program.about = std::string(VEXA_TOOL_NAME) +
                    ": static evaluations per second over a file of positions, with a warm pawn\n"
                    "cache (every probe hits) and a cold one (every probe recomputes the pawn structure).\n"
                    "Each trial runs over all positions " + std::to_string(ROUNDS_PER_TRIAL) +
                    " times; the best and the median trial are shown.\n";
    program.forms = {CommandForm{
        "",
        "",
        {PositionalArgument("FILE", "\"result FEN\" lines (default " + std::string(DEFAULT_FILE) + ")"),
         PositionalArgument("TRIALS", "how many trials (default " + std::to_string(DEFAULT_TRIALS) + ")")
             .integer(1, 1000000)}}};
    return program;
}

}  // namespace

int main(int argc, char** argv) {
    const ProgramDescription program = evalbenchProgram();
    const CommandLine given = ParseCommandLine(program, argc, argv);
    if (const int status = AnswerCommandLine(program, given); status != COMMAND_LINE_RUNS) return status;
    initBitboards();
    initKeys();
    InitParams();

    const std::string path = given.text("FILE", DEFAULT_FILE);
    const int trials = static_cast<int>(given.integer("TRIALS", DEFAULT_TRIALS));
    std::ifstream in(path);
    if (!in) {
        WriteText(Formatted("cannot read %s\n", path.c_str()));
        return 1;
    }

    auto work = std::make_unique<Position>();
    std::vector<Snapshot> snaps;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 3 || !setFromFen(*work, line.substr(2))) continue;
        Snapshot snap;
        std::memcpy(snap.bytes, static_cast<const void*>(work.get()), SNAPSHOT_BYTES);
        snaps.push_back(snap);
    }
    if (snaps.empty()) {
        WriteText(Formatted("no positions in %s\n", path.c_str()));
        return 1;
    }
    auto attacks = std::make_unique<AttackMap>();
    PawnTable& pawns = work->pawnTable;

    // Loading alone, to tell the copy apart from the evaluation.
    volatile int64_t sink = 0;
    const Timing loading = measure(trials, snaps.size(), [&] {
        for (const Snapshot& snap : snaps) {
            load(*work, snap);
            sink = sink + work->psqMid;
        }
    });

    // Warm: one pass fills the cache, the timed passes only hit.
    int64_t warmSum = 0, coldSum = 0;
    for (const Snapshot& snap : snaps) {
        load(*work, snap);
        warmSum += Evaluate(*work, *attacks, pawns);
    }
    const Timing warm = measure(trials, snaps.size(), [&] {
        for (const Snapshot& snap : snaps) {
            load(*work, snap);
            sink = sink + Evaluate(*work, *attacks, pawns);
        }
    });

    // Cold: the position's entry is spoilt before every evaluation, so each probe misses.
    const Timing cold = measure(trials, snaps.size(), [&] {
        coldSum = 0;
        for (const Snapshot& snap : snaps) {
            load(*work, snap);
            pawns.entries[work->pawnKey & (PAWN_TABLE_SIZE - 1)].key = ~work->pawnKey;
            coldSum += Evaluate(*work, *attacks, pawns);
        }
    });

    WriteText(Formatted("%zu positions from %s, %d trials of %d passes, evaluation sum %lld\n",
                        snaps.size(), path.c_str(), trials, ROUNDS_PER_TRIAL,
                        static_cast<long long>(warmSum)));
    WriteText(Formatted("%-16s %7.1f ns per position; median %7.1f\n", "loading", loading.best,
                        loading.median));
    report("warm pawn cache", warm, loading);
    report("cold pawn cache", cold, loading);
    if (warmSum != coldSum) {
        WriteText("warm and cold evaluations differ\n");
        return 1;
    }
    return 0;
}
