// The tuner: the prediction error of the evaluation over "games.fen" and the coordinate descent
// that lowers it, writing "vexa.txt" as it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "platform/clock.h"

// Runs tuning epochs in the current directory. Returns, having said why in one line, when
// "vexa.txt" cannot be written, when "games.fen" is missing or holds no usable position, and
// once the weights have converged.
void Tune();

// A usable line of the training set. Only the placement and the state fields are kept: the
// running piece-square sums depend on the weights, which change between evaluations, so every
// evaluation rebuilds the position from these.
struct TrainingPosition {
    uint8_t board[64];
    uint8_t sideToMove;
    uint8_t castling;
    uint8_t epSquare;
    uint8_t result;  // twice the target: 0 Black won, 1 draw, 2 White won
    int32_t fifty;
    int32_t gamePly;
};

// Sets `pos` from a kept line, with piece-square sums from the current weights.
void RebuildPosition(Position& pos, const TrainingPosition& t);

// A pawn structure as the pawn table caches it: the white and the black pawns.
struct PawnStructure {
    Bitboard pawns[2];
    bool operator==(const PawnStructure&) const = default;
};

// The pawn table of a single thread reading every line in order, as far as it decides which
// structure a lookup gets: distinct structures can share a 32-bit pawn key, and then the
// cached one wins. Per-thread tables cannot reproduce that by themselves.
struct PawnSlot {
    uint32_t key;
    bool known;  // false: never filled, so a zero key finds nothing usable
    PawnStructure structure;
};

// A position whose pawn key is shared by several structures: before it is evaluated, its
// thread's table gets the entry the single thread would have found.
struct ForcedPawnEntry {
    uint32_t index;          // into Tuner::positions
    PawnStructure first;     // at the first evaluation of the training set
    PawnStructure later;     // at every later one
};

class TermPool;

struct Tuner {
    uint32_t startTime = 0;  // of the current epoch, in clock milliseconds
    std::unique_ptr<Position> position;
    AttackMap attacks;
    std::vector<std::string> lines;  // the training set, in the order the error visits it
    uint64_t evaluations = 0;        // objective evaluations so far

    // Built from `lines` by the first evaluation after they are read or reordered.
    bool cacheValid = false;
    std::vector<TrainingPosition> positions;
    std::unordered_set<size_t> reported;  // hashes of the unusable lines reported so far
    std::vector<double> terms;  // (p - target)^2 per position, before the ordered sum
    std::vector<ForcedPawnEntry> forced;
    bool firstEvaluation = false;  // the next evaluation is the first of this training set
    std::vector<PawnSlot> pawnHistory;

    // The weights of the last epoch copy written, empty before the first; and whether the
    // last epoch changed none.
    ParamVector copied;
    bool lastEpochUnchanged = false;

    int maxThreads;
    std::unique_ptr<TermPool> pool;

    // threads = 0 uses every CPU the process may run on.
    explicit Tuner(int threads = 0);
    ~Tuner();
};

// Replaces the training set with the lines of the file (none when it cannot be opened, and
// then false). A carriage return ending a line is dropped.
bool ReadTrainingSet(Tuner& tuner, const std::string& path = "games.fen");
// Whether any line of the training set counts in the error; prints nothing.
bool HasUsableLine(Tuner& tuner);
void SetTrainingSet(Tuner& tuner, std::vector<std::string> lines);

// The epoch's fixed order: MT19937 with its default seed, drawn anew for every call.
void ShuffleTrainingSet(Tuner& tuner);

// A uniform draw from 0..m-1 by rejection of the generator's 32-bit outputs.
template <class Generator>
uint32_t UniformBelow(Generator& gen, uint32_t m) {
    for (;;) {
        uint32_t r = static_cast<uint32_t>(gen());
        if (r / m < 4294967295u / m || 4294967295u % m == m - 1) return r % m;
    }
}

// The size penalty: 1e-10 times the sum of the squared values, over the number of values.
double Penalty(const ParamVector& v);
// For the weights last passed to SetParams: the root-mean-square error of the predicted
// results over the usable lines, NaN when there is none. Prints the message of each unusable
// line the first time this tuner meets it.
double PredictionError(Tuner& tuner);
// Penalty(Params) + PredictionError(tuner); counts one evaluation.
double Objective(Tuner& tuner);

// The progress line, carriage return included.
std::string ProgressLine(uint32_t nowMs, uint32_t startMs, double best, double j0, int index,
                         int32_t value);

// Rewrites "vexa.txt" from v, whole or not at all (through "vexa.txt.new").
void WriteParamFile(const ParamVector& v);
// Copies "vexa.txt" to "vexa.txt_<epoch + 1>" (empty when "vexa.txt" cannot be opened).
void CopyParamFile(int epoch);

// One coordinate-descent pass over the indices of `order`, starting from v and leaving the
// result in v and in the weight tables. `objective` gives the Objective for the weights last
// applied. Returns the number of changes accepted.
int RunPass(Tuner& tuner, ParamVector& v, const std::vector<int>& order,
            const std::function<double()>& objective);

enum EpochResult {
    EPOCH_NOTHING_TO_TUNE,  // no usable line: said why, wrote nothing
    EPOCH_CHANGED,          // some weight changed
    EPOCH_UNCHANGED,        // a pass changed nothing
    EPOCH_CONVERGED,        // nothing changed last time, and this one would be the same pass again
};
// Epoch k: read and shuffle "games.fen", a pass over every weight, the epoch copy. The copy
// is left out when it would repeat the last one. No pass is run when the last epoch changed
// nothing and the training set is the same: the weights are the same as well.
EpochResult RunEpoch(Tuner& tuner, int k);

// Why "vexa.txt" cannot be written in the current directory, or an empty text.
std::string ParamFileFault();
