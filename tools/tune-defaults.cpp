// vexa-tune-defaults: fits the 36 square tables of the built-in weights (18 base names, a Mid_
// and an End_ table each) to game results.
//
//   vexa-tune-defaults [--data games.fen] [--defaults eval/defaults.cpp] [--out defaults.tuned.cpp]
//                     [--iterations 2000] [--rate 3] [--min-count 300] [--threads 0] [--scale K]
//
// The objective is the tuner's own (the root-mean-square prediction error plus the size
// penalty), but at the logistic scale that best fits the training part with the current
// weights rather than the tuner's fixed 125: data from another source (a stronger or weaker
// player, another node budget) turns the same score into a different expected result, and a fit
// at the wrong scale spends the tables on correcting it. --scale K fixes the scale instead.
// The figures are reported at the fitted scale and at 125. Coordinate descent in unit steps needs many full passes per
// weight, so the fit runs on the linearised evaluation instead: the blended score is linear in
// every weight apart from the final truncation, and a square-table weight enters a position's
// totals with a coefficient of 1 (a white piece or pawn on the square), -1 (a black one on the
// mirrored square) or 0. Those coefficients are read once from the real evaluation, by
// perturbing sixteen squares of a table at a time with powers of three and decoding the change
// of the traced totals in balanced ternary, and checked against the evaluation under a random
// change of every square weight. Full-batch Adam then minimises the objective of the linear
// model, and the rounded result is measured again with the real Objective.
//
// Only the free values move: the small tables and every square value that IsFixedWeight names
// (rows that stay zero, and the reference rows) keep their built-in numbers. A free value whose
// feature is rare in the training part (fewer than --min-count phase-weighted positions) is not
// estimated on its own: it moves only with its table's shift, the count-weighted average change
// of the table's other values.
//
// Held-out part: line i of the file (counted from 0) with i % 10 == 9; the rest is training.
// The output is eval/defaults.cpp with the 36 tables' numbers replaced, comments and all other
// values untouched, so adopting the tables is a plain copy.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "eval/pawns.h"
#include "platform/console.h"
#include "platform/process.h"
#include "tools/format.h"
#include "tuner/paramfile.h"
#include "tuner/scale.h"
#include "tuner/tuner.h"
#include "uci/arguments.h"

namespace {

struct Options {
    std::string data = "games.fen";
    std::string defaults = "eval/defaults.cpp";
    std::string out = "defaults.tuned.cpp";
    int iterations = 2000;
    double rate = 3.0;  // Adam's first step size, in centipawns
    double minCount = 300;
    int threads = 0;
    double scale = 0;  // 0: fitted
};

constexpr int SQUARE_TABLES = 18;  // base names, each with a Mid_ and an End_ table
constexpr int FEATURES = SQUARE_TABLES * 64;

// The 64-element records of the Mid_ half, in table order, with their End_ twins.
struct SquareTable {
    std::string base;
    int mid, end;  // offsets into the parameter vector
};

std::vector<SquareTable> squareTables() {
    std::vector<SquareTable> tables;
    for (int k = 0; k < PARAM_RECORDS / 2; k++)
        if (ParamTable[k].count == 64)
            tables.push_back({std::string(ParamTable[k].name).substr(4), ParamTable[k].offset,
                              ParamTable[k + PARAM_RECORDS / 2].offset});
    return tables;
}

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Runs body(begin, end, slot) over slices of 0..n-1 on `threads` threads.
template <class Body>
void parallelFor(size_t n, int threads, Body body) {
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; t++)
        pool.emplace_back([&, t] { body(n * t / threads, n * (t + 1) / threads, t); });
    body(0, n / threads, 0);
    for (std::thread& th : pool) th.join();
}

struct Scratch {
    std::unique_ptr<Position> pos = std::make_unique<Position>();
    AttackMap attacks{};
};

// One part of the data as the linear model sees it.
struct Sample {
    int32_t mid, end;  // traced totals at the starting weights, white's view, before blending
    int32_t phase;
    int32_t score;  // Evaluate at the starting weights, white's view
    double target;
};

struct Part {
    std::vector<TrainingPosition> positions;
    std::vector<Sample> samples;
    std::vector<uint32_t> first;  // CSR: features of sample i are first[i] .. first[i + 1] - 1
    std::vector<uint16_t> feature;
    std::vector<int8_t> coefficient;
};

// The traced totals of every position under the weights last applied. The pawn entry is
// computed afresh, so a shared pawn key never hands a position another structure.
void traceAll(const std::vector<TrainingPosition>& ps, std::vector<Scratch>& scratch,
              std::vector<EvalTrace>& out) {
    out.resize(ps.size());
    parallelFor(ps.size(), static_cast<int>(scratch.size()), [&](size_t b, size_t e, int slot) {
        Position& pos = *scratch[slot].pos;
        for (size_t i = b; i < e; i++) {
            RebuildPosition(pos, ps[i]);
            ComputePawnEntry(pos.pawnTable.entries[pos.pawnKey & (PAWN_TABLE_SIZE - 1)], pos);
            out[i] = EvalTrace{};
            EvaluateTraced(pos, scratch[slot].attacks, pos.pawnTable, out[i]);
        }
    });
}

// Reads every position's square-table coefficients from the evaluation: 4 passes of 16
// squares per base name, each square s of a pass raised by 3^(s % 16) in its Mid_ table;
// the End_ table shares the coefficients.
bool extractFeatures(Part& part, const ParamVector& base, const std::vector<SquareTable>& tables,
                     std::vector<Scratch>& scratch) {
    const size_t n = part.positions.size();
    std::vector<EvalTrace> base0, traced;
    SetParams(base);
    traceAll(part.positions, scratch, base0);
    part.samples.resize(n);
    for (size_t i = 0; i < n; i++) {
        const TrainingPosition& t = part.positions[i];
        part.samples[i] = {base0[i].total.mid, base0[i].total.end, base0[i].phase,
                           t.sideToMove == WHITE ? base0[i].score : -base0[i].score,
                           t.result * 0.5};
    }

    std::vector<std::vector<std::pair<uint16_t, int8_t>>> found(n);
    size_t undecodable = 0, endMismatch = 0;
    for (int k = 0; k < SQUARE_TABLES; k++)
        for (int chunk = 0; chunk < 4; chunk++) {
            ParamVector v = base;
            int32_t power = 1;
            for (int j = 0; j < 16; j++, power *= 3) v[tables[k].mid + 16 * chunk + j] += power;
            SetParams(v);
            traceAll(part.positions, scratch, traced);
            for (size_t i = 0; i < n; i++) {
                if (traced[i].total.end != base0[i].total.end) endMismatch++;
                int32_t d = traced[i].total.mid - base0[i].total.mid;
                for (int j = 0; j < 16 && d != 0; j++) {
                    int r = ((d % 3) + 3) % 3;
                    int digit = r == 2 ? -1 : r;
                    d = (d - digit) / 3;
                    if (digit)
                        found[i].push_back({static_cast<uint16_t>(k * 64 + 16 * chunk + j),
                                            static_cast<int8_t>(digit)});
                }
                if (d != 0) undecodable++;
            }
        }
    SetParams(base);

    part.first.assign(n + 1, 0);
    for (size_t i = 0; i < n; i++) part.first[i + 1] = part.first[i] + found[i].size();
    part.feature.resize(part.first[n]);
    part.coefficient.resize(part.first[n]);
    for (size_t i = 0; i < n; i++)
        for (size_t j = 0; j < found[i].size(); j++) {
            part.feature[part.first[i] + j] = found[i][j].first;
            part.coefficient[part.first[i] + j] = found[i][j].second;
        }
    if (undecodable || endMismatch)
        WriteText(Formatted("feature extraction failed: %zu undecodable, %zu end-game changes\n",
                            undecodable, endMismatch));
    return undecodable == 0 && endMismatch == 0;
}

// The totals the linear model predicts for sample i with the weights moved by delta.
inline void modelTotals(const Part& part, size_t i, const double* dMid, const double* dEnd,
                        double& mid, double& end) {
    mid = part.samples[i].mid;
    end = part.samples[i].end;
    for (uint32_t j = part.first[i]; j < part.first[i + 1]; j++) {
        mid += part.coefficient[j] * dMid[part.feature[j]];
        end += part.coefficient[j] * dEnd[part.feature[j]];
    }
}

// Checks the model against the evaluation under a random change of every square value.
size_t verifyModel(const Part& part, const ParamVector& base,
                   const std::vector<SquareTable>& tables, std::vector<Scratch>& scratch) {
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> change(-40, 40);
    ParamVector v = base;
    std::vector<double> dMid(FEATURES, 0), dEnd(FEATURES, 0);
    for (int k = 0; k < SQUARE_TABLES; k++)
        for (int s = 0; s < 64; s++) {
            dMid[k * 64 + s] = change(gen);
            dEnd[k * 64 + s] = change(gen);
            v[tables[k].mid + s] += static_cast<int32_t>(dMid[k * 64 + s]);
            v[tables[k].end + s] += static_cast<int32_t>(dEnd[k * 64 + s]);
        }
    SetParams(v);
    std::vector<EvalTrace> traced;
    traceAll(part.positions, scratch, traced);
    SetParams(base);
    size_t wrong = 0;
    for (size_t i = 0; i < part.positions.size(); i++) {
        double mid, end;
        modelTotals(part, i, dMid.data(), dEnd.data(), mid, end);
        if (mid != traced[i].total.mid || end != traced[i].total.end) wrong++;
    }
    return wrong;
}

// The objective of the linear model: the size penalty plus the RMS error; with `exact` the
// blend truncates like the evaluation. Adds its derivatives by each square's change to the
// gradients when they are given.
double modelObjective(const Part& part, const std::vector<double>& dMid,
                      const std::vector<double>& dEnd, double penalty, double scale, int threads,
                      bool exact, std::vector<double>* gMid, std::vector<double>* gEnd) {
    const size_t n = part.samples.size();
    std::vector<double> sums(threads, 0);
    std::vector<std::vector<double>> gm(gMid ? threads : 0, std::vector<double>(FEATURES, 0));
    std::vector<std::vector<double>> ge(gMid ? threads : 0, std::vector<double>(FEATURES, 0));
    parallelFor(n, threads, [&](size_t b, size_t e, int slot) {
        double sum = 0;
        for (size_t i = b; i < e; i++) {
            const Sample& smp = part.samples[i];
            double mid, end;
            modelTotals(part, i, dMid.data(), dEnd.data(), mid, end);
            double s;
            if (exact) {
                const int64_t blended = static_cast<int64_t>(std::llround(mid)) * smp.phase +
                                        static_cast<int64_t>(std::llround(end)) * (64 - smp.phase);
                s = static_cast<double>(blended / 64);
            } else {
                s = (mid * smp.phase + end * (64 - smp.phase)) / 64.0;
            }
            const double p = PredictedResult(s, scale);
            const double d = p - smp.target;
            sum += d * d;
            if (gMid) {
                const double g = 2 * d * p * (1 - p) / scale;
                const double gmid = g * smp.phase / 64.0, gend = g * (64 - smp.phase) / 64.0;
                for (uint32_t j = part.first[i]; j < part.first[i + 1]; j++) {
                    gm[slot][part.feature[j]] += part.coefficient[j] * gmid;
                    ge[slot][part.feature[j]] += part.coefficient[j] * gend;
                }
            }
        }
        sums[slot] = sum;
    });
    double sum = 0;
    for (double s : sums) sum += s;
    const double rms = std::sqrt(sum / static_cast<double>(n));
    if (gMid) {
        // d sqrt(L) = dL / (2 sqrt(L)), L the mean square.
        const double scale = 1.0 / (2 * rms * static_cast<double>(n));
        for (int f = 0; f < FEATURES; f++) {
            double a = 0, c = 0;
            for (int t = 0; t < threads; t++) a += gm[t][f], c += ge[t][f];
            (*gMid)[f] = a * scale;
            (*gEnd)[f] = c * scale;
        }
    }
    return penalty + rms;
}

// The evaluation of every position of the part under the weights last applied, from White's
// side, with the targets.
void whiteScores(const Part& part, std::vector<Scratch>& scratch, std::vector<int32_t>& scores,
                 std::vector<double>& targets) {
    std::vector<EvalTrace> traced;
    traceAll(part.positions, scratch, traced);
    scores.resize(traced.size());
    targets.resize(traced.size());
    for (size_t i = 0; i < traced.size(); i++) {
        const TrainingPosition& t = part.positions[i];
        scores[i] = t.sideToMove == WHITE ? traced[i].score : -traced[i].score;
        targets[i] = t.result * 0.5;
    }
}

// Phase-weighted number of positions in which each feature has a coefficient.
void featureCounts(const Part& part, std::vector<double>& mid, std::vector<double>& end) {
    mid.assign(FEATURES, 0);
    end.assign(FEATURES, 0);
    for (size_t i = 0; i < part.samples.size(); i++) {
        const int ph = std::clamp(part.samples[i].phase, 0, 64);
        for (uint32_t j = part.first[i]; j < part.first[i + 1]; j++) {
            mid[part.feature[j]] += ph / 64.0;
            end[part.feature[j]] += (64 - ph) / 64.0;
        }
    }
}

ProgramDescription tuneDefaultsProgram() {
    const Options defaults;
    auto number = [](double value) { return Formatted("%g", value); };
    ProgramDescription program;
    program.name = VEXA_TOOL_NAME;
    program.about = std::string(VEXA_TOOL_NAME) +
                    ": fits the 36 square tables of the built-in weights to game results with the\n"
                    "tuner's objective, at the logistic scale that best fits the data with the current\n"
                    "weights. Fixed values stay as they are, every tenth line is held out, and the\n"
                    "result is a drop-in copy of the built-in weights' source.\n";
    program.forms = {CommandForm{
        "",
        "",
        {OptionArgument("--data", "FILE", "the games.fen lines to fit (default " + defaults.data + ")"),
         OptionArgument("--defaults", "FILE", "the weights' source to start from (default " + defaults.defaults + ")"),
         OptionArgument("--out", "FILE", "where the new source goes (default " + defaults.out + ")"),
         OptionArgument("--iterations", "N", "Adam's steps (default " + std::to_string(defaults.iterations) + ")")
             .integer(0, 100000000),
         OptionArgument("--rate", "CP", "the first step size, in centipawns, above 0 (default " + number(defaults.rate) + ")").decimal(0, 1e9, true),
         OptionArgument("--min-count", "N",
                        "positions a value's feature needs to move on its own (default " +
                            number(defaults.minCount) + ")")
             .decimal(0, 1e15),
         OptionArgument("--threads", "N", "threads to use (default 0: every core the program may run on)")
             .integer(0, 1024),
         OptionArgument("--scale", "K", "a fixed logistic scale (default 0: fitted)").decimal(0, 1e9)}}};
    return program;
}

Options readOptions(const CommandLine& given) {
    Options o;
    o.data = given.text("--data", o.data);
    o.defaults = given.text("--defaults", o.defaults);
    o.out = given.text("--out", o.out);
    o.iterations = static_cast<int>(given.integer("--iterations", o.iterations));
    o.rate = given.decimal("--rate", o.rate);
    o.minCount = given.decimal("--min-count", o.minCount);
    o.threads = static_cast<int>(given.integer("--threads", o.threads));
    o.scale = given.decimal("--scale", o.scale);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const ProgramDescription program = tuneDefaultsProgram();
    const CommandLine given = ParseCommandLine(program, argc, argv);
    if (const int status = AnswerCommandLine(program, given); status != COMMAND_LINE_RUNS) return status;
    const Options opt = readOptions(given);
    initBitboards();
    initKeys();
    InitParams();
    const auto start = std::chrono::steady_clock::now();
    const int threads = opt.threads > 0 ? opt.threads : UsableCpuCount();

    // 1. The fixed split: every 10th line (index 9, 19, ...) is held out.
    std::vector<std::string> train, held;
    {
        std::ifstream in(opt.data);
        size_t i = 0;
        for (std::string line; std::getline(in, line); i++) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            (i % 10 == 9 ? held : train).push_back(std::move(line));
        }
    }
    if (train.empty() || held.empty()) {
        WriteText(Formatted("too few lines in %s\n", opt.data.c_str()));
        return 1;
    }
    const ParamVector base(DefaultParams, DefaultParams + ParamCount);
    Tuner trainTuner(threads), heldTuner(threads);
    SetTrainingSet(trainTuner, train);
    SetTrainingSet(heldTuner, held);
    SetParams(base);
    const double trainBefore = Objective(trainTuner);
    const double heldBefore = Objective(heldTuner);
    WriteText(Formatted("lines: %zu training, %zu held out (every 10th line)\n", train.size(), held.size()));
    WriteText(Formatted("objective before: training %.8f, held out %.8f\n", trainBefore, heldBefore));

    // 2. Coefficients of the square-table weights, read from the evaluation.
    const std::vector<SquareTable> tables = squareTables();
    if (static_cast<int>(tables.size()) != SQUARE_TABLES) {
        WriteText(Formatted("expected %d square tables, found %zu\n", SQUARE_TABLES, tables.size()));
        return 1;
    }
    std::vector<Scratch> scratch(threads);
    Part trainPart, heldPart;
    trainPart.positions = trainTuner.positions;
    heldPart.positions = heldTuner.positions;
    if (!extractFeatures(trainPart, base, tables, scratch) ||
        !extractFeatures(heldPart, base, tables, scratch))
        return 1;
    WriteText(Formatted("features: %.1f per training position, read in %.1f s\n",
                        static_cast<double>(trainPart.feature.size()) / trainPart.samples.size(),
                        seconds(start)));
    const size_t wrong = verifyModel(trainPart, base, tables, scratch);
    WriteText(Formatted("linear model check under a random change of every square weight: %zu of %zu "
                        "positions differ\n",
                        wrong, trainPart.samples.size()));
    if (wrong) return 1;

    // 2b. The scale: the one that best fits the training part with the current weights.
    std::vector<int32_t> trainScores, heldScores;
    std::vector<double> trainTargets, heldTargets;
    SetParams(base);
    whiteScores(trainPart, scratch, trainScores, trainTargets);
    whiteScores(heldPart, scratch, heldScores, heldTargets);
    const double scale = opt.scale > 0 ? opt.scale : FitScale(trainScores, trainTargets);
    WriteText(Formatted("scale: %.2f (%s)\n", scale,
                        opt.scale > 0 ? "given" : "fitted to the training part with the current weights"));
    const double errorBefore[2][2] = {
        {ScaledError(trainScores, trainTargets, scale), ScaledError(heldScores, heldTargets, scale)},
        {ScaledError(trainScores, trainTargets, TUNE_SCALE),
         ScaledError(heldScores, heldTargets, TUNE_SCALE)}};

    // 3. Which values move.
    std::vector<double> countMid, countEnd;
    featureCounts(trainPart, countMid, countEnd);
    std::vector<char> freeMid(FEATURES), freeEnd(FEATURES);
    int fixedCount = 0, rareCount = 0, freeCount = 0;
    for (int k = 0; k < SQUARE_TABLES; k++)
        for (int s = 0; s < 64; s++)
            for (bool mid : {true, false}) {
                const int f = k * 64 + s;
                const bool fixed = IsFixedWeight(tables[k].base.c_str(), mid, s);
                const bool rare = (mid ? countMid : countEnd)[f] < opt.minCount;
                (mid ? freeMid : freeEnd)[f] = !fixed && !rare;
                fixedCount += fixed;
                rareCount += !fixed && rare;
                freeCount += !fixed && !rare;
            }
    WriteText(Formatted("square values: %d fixed, %d too rare (< %.0f positions) to move on their own, "
                        "%d tuned\n",
                        fixedCount, rareCount, opt.minCount, freeCount));

    // 4. Full-batch Adam on the linear model, from the built-in values. Each table also has a
    //    shift shared by all its values that are not fixed: a rare value then still follows
    //    its table's level (for the piece tables, the piece's material), instead of staying
    //    where the hand put it while the common values around it move.
    std::vector<double> own(2 * FEATURES, 0), shift(2 * SQUARE_TABLES, 0);
    std::vector<char> movable(2 * FEATURES), ownFree(2 * FEATURES);
    for (int k = 0; k < SQUARE_TABLES; k++)
        for (int s = 0; s < 64; s++) {
            const int f = k * 64 + s;
            movable[f] = !IsFixedWeight(tables[k].base.c_str(), true, s);
            movable[FEATURES + f] = !IsFixedWeight(tables[k].base.c_str(), false, s);
            ownFree[f] = freeMid[f];
            ownFree[FEATURES + f] = freeEnd[f];
        }
    std::vector<double> dMid(FEATURES, 0), dEnd(FEATURES, 0), gMid(FEATURES), gEnd(FEATURES);
    auto updateDeltas = [&] {
        for (int f = 0; f < FEATURES; f++) {
            const int k = f / 64;
            dMid[f] = own[f] + (movable[f] ? shift[k] : 0);
            dEnd[f] = own[FEATURES + f] + (movable[FEATURES + f] ? shift[SQUARE_TABLES + k] : 0);
        }
    };
    auto currentVector = [&](bool round) {
        ParamVector v = base;
        for (int k = 0; k < SQUARE_TABLES; k++)
            for (int s = 0; s < 64; s++) {
                const int f = k * 64 + s;
                const double a = dMid[f], b = dEnd[f];
                v[tables[k].mid + s] += static_cast<int32_t>(round ? std::lround(a) : a);
                v[tables[k].end + s] += static_cast<int32_t>(round ? std::lround(b) : b);
            }
        return v;
    };
    const int unknowns = 2 * FEATURES + 2 * SQUARE_TABLES;
    std::vector<double> m1(unknowns, 0), m2(unknowns, 0), grad(unknowns);
    const double beta1 = 0.9, beta2 = 0.999;
    for (int it = 1; it <= opt.iterations; it++) {
        updateDeltas();
        const ParamVector v = currentVector(false);
        const double j = modelObjective(trainPart, dMid, dEnd, Penalty(v), scale, threads, false,
                                        &gMid, &gEnd);
        // The penalty's gradient too, for completeness: 2e-10 v / 2610.
        std::fill(grad.begin(), grad.end(), 0.0);
        for (int k = 0; k < SQUARE_TABLES; k++)
            for (int s = 0; s < 64; s++) {
                const int f = k * 64 + s;
                const double a = gMid[f] + 2e-10 * (base[tables[k].mid + s] + dMid[f]) / ParamCount;
                const double b = gEnd[f] + 2e-10 * (base[tables[k].end + s] + dEnd[f]) / ParamCount;
                grad[f] = a;
                grad[FEATURES + f] = b;
                if (movable[f]) grad[2 * FEATURES + k] += a;
                if (movable[FEATURES + f]) grad[2 * FEATURES + SQUARE_TABLES + k] += b;
            }
        // The step shrinks linearly to a tenth of its first size.
        const double rate = opt.rate * (1.0 - 0.9 * (it - 1) / std::max(1, opt.iterations - 1));
        const double c1 = 1 - std::pow(beta1, it), c2 = 1 - std::pow(beta2, it);
        for (int u = 0; u < unknowns; u++) {
            if (u < 2 * FEATURES && !ownFree[u]) continue;
            m1[u] = beta1 * m1[u] + (1 - beta1) * grad[u];
            m2[u] = beta2 * m2[u] + (1 - beta2) * grad[u] * grad[u];
            const double step = rate * (m1[u] / c1) / (std::sqrt(m2[u] / c2) + 1e-12);
            (u < 2 * FEATURES ? own[u] : shift[u - 2 * FEATURES]) -= step;
        }
        // The shift is the table's average change, weighted by how often each value counts:
        // own values keep a zero weighted mean. This moves only the rare values.
        for (int h = 0; h < 2; h++)
            for (int k = 0; k < SQUARE_TABLES; k++) {
                const std::vector<double>& count = h == 0 ? countMid : countEnd;
                double sum = 0, weight = 0;
                for (int s = 0; s < 64; s++) {
                    const int u = h * FEATURES + k * 64 + s;
                    if (!ownFree[u]) continue;
                    sum += count[k * 64 + s] * own[u];
                    weight += count[k * 64 + s];
                }
                if (weight == 0) continue;
                const double mean = sum / weight;
                for (int s = 0; s < 64; s++)
                    if (ownFree[h * FEATURES + k * 64 + s]) own[h * FEATURES + k * 64 + s] -= mean;
                shift[h * SQUARE_TABLES + k] += mean;
            }
        if (it == 1 || it % 100 == 0 || it == opt.iterations) {
            updateDeltas();
            const double h = modelObjective(heldPart, dMid, dEnd, 0, scale, threads, false,
                                            nullptr, nullptr);
            WriteText(Formatted("iteration %5d  model objective: training %.8f  held out %.8f (no penalty)  "
                                "%.0f s\n",
                                it, j, h, seconds(start)));
        }
    }
    updateDeltas();
    for (int k = 0; k < SQUARE_TABLES; k++)
        WriteText(Formatted("shift %-20s mid %7.1f  end %7.1f\n", tables[k].base.c_str(), shift[k],
                            shift[SQUARE_TABLES + k]));

    // 5. Rounded, measured with the model and with the real objective.
    const ParamVector tuned = currentVector(true);
    for (int f = 0; f < FEATURES; f++) dMid[f] = std::round(dMid[f]), dEnd[f] = std::round(dEnd[f]);
    const double modelTrain = modelObjective(trainPart, dMid, dEnd, Penalty(tuned), scale, threads,
                                             true, nullptr, nullptr);
    const double modelHeld = modelObjective(heldPart, dMid, dEnd, Penalty(tuned), scale, threads,
                                            true, nullptr, nullptr);
    SetParams(tuned);
    const double trainAfter = Objective(trainTuner);
    const double heldAfter = Objective(heldTuner);
    whiteScores(trainPart, scratch, trainScores, trainTargets);
    whiteScores(heldPart, scratch, heldScores, heldTargets);
    SetParams(base);
    int changed = 0, largest = 0;
    for (int i = 0; i < ParamCount; i++)
        if (tuned[i] != base[i]) {
            changed++;
            largest = std::max(largest, std::abs(tuned[i] - base[i]));
        }
    WriteText(Formatted("values changed: %d, largest change %d\n", changed, largest));
    WriteText(Formatted("model objective after (rounded, truncating blend): training %.8f, held out %.8f\n",
                        modelTrain, modelHeld));
    WriteText(Formatted("objective before: training %.8f, held out %.8f\n", trainBefore, heldBefore));
    WriteText(Formatted("objective after:  training %.8f, held out %.8f\n", trainAfter, heldAfter));
    // The prediction error alone (no penalty), from the real evaluation.
    for (int k = 0; k < 2; k++) {
        const double at = k == 0 ? scale : TUNE_SCALE;
        WriteText(Formatted("error at scale %.2f before: training %.8f, held out %.8f\n", at,
                            errorBefore[k][0], errorBefore[k][1]));
        WriteText(Formatted("error at scale %.2f after:  training %.8f, held out %.8f\n", at,
                            ScaledError(trainScores, trainTargets, at),
                            ScaledError(heldScores, heldTargets, at)));
    }

    // 6. The defaults file with the new tables.
    std::string error;
    if (!WriteDefaultsFile(opt.defaults, opt.out, tuned, error, &base)) {
        WriteText(Formatted("%s\n", error.c_str()));
        return 1;
    }
    WriteText(Formatted("wrote %s (%.0f s in all)\n", opt.out.c_str(), seconds(start)));
    return 0;
}
