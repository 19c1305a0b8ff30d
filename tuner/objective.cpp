// The training set and the objective: the size penalty of the parameters plus the prediction
// error over the training set.
//
// The prediction error must come out exactly as if every evaluation re-read every line on one
// thread. Each line is parsed once per training set instead; the per-line terms are computed on
// every core, each thread with a position and pawn table of its own, and then added on one
// thread in line order, so the sum rounds the same way.
//
// One thing does depend on the order: the pawn table keys structures by a 32-bit key, and
// distinct structures sharing a key get whichever one the table holds (the full training file
// has a dozen such pairs). The single thread's table is therefore simulated, as far as which
// structure each lookup gets, and positions whose key is shared have that entry placed in
// their thread's table before they are evaluated.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "eval/pawns.h"
#include "platform/console.h"
#include "platform/process.h"
#include "tuner/scale.h"
#include "tuner/tuner.h"

namespace {

// Below this many positions per thread the hand-over costs more than it saves.
constexpr size_t MIN_POSITIONS_PER_THREAD = 256;

// Puts into the position's pawn table the entry that the structure computes.
void placePawnEntry(Position& pos, const PawnStructure& structure) {
    clearPosition(pos);
    for (Color c = WHITE; c <= BLACK; c = Color(c + 1))
        for (Bitboard b = structure.pawns[c]; b;) putPiece(pos, popSquare(b), PAWN | c);
    ComputePawnEntry(pos.pawnTable.entries[pos.pawnKey & (PAWN_TABLE_SIZE - 1)], pos);
}

void computeTerms(Tuner& tuner, size_t begin, size_t end, Position& pos, AttackMap& attacks) {
    const std::vector<ForcedPawnEntry>& forced = tuner.forced;
    auto f = std::lower_bound(forced.begin(), forced.end(), begin,
                              [](const ForcedPawnEntry& e, size_t i) { return e.index < i; });
    for (size_t i = begin; i < end; i++) {
        if (f != forced.end() && f->index == i) {
            placePawnEntry(pos, tuner.firstEvaluation ? f->first : f->later);
            ++f;
        }
        const TrainingPosition& t = tuner.positions[i];
        RebuildPosition(pos, t);
        int e = Evaluate(pos, attacks, pos.pawnTable);
        int s = t.sideToMove == WHITE ? e : -e;
        double p = PredictedResult(s, TUNE_SCALE);
        double d = p - t.result * 0.5;
        tuner.terms[i] = d * d;
    }
}

// Which structure each lookup of one pass over the keys finds, updating the table as it goes.
void simulatePass(std::vector<PawnSlot>& table, const std::vector<uint32_t>& keys,
                  const std::vector<PawnStructure>& own, std::vector<PawnStructure>& found) {
    for (size_t i = 0; i < keys.size(); i++) {
        PawnSlot& slot = table[keys[i] & (PAWN_TABLE_SIZE - 1)];
        if (!slot.known || slot.key != keys[i]) slot = PawnSlot{keys[i], true, own[i]};
        found[i] = slot.structure;
    }
}

// Decides which positions need their pawn entry placed, and with which structure. After one
// pass the simulated table has settled: every later pass makes the same lookups again.
void planPawnEntries(Tuner& tuner, const std::vector<uint32_t>& keys,
                     const std::vector<PawnStructure>& own) {
    if (tuner.pawnHistory.empty()) tuner.pawnHistory.assign(PAWN_TABLE_SIZE, PawnSlot{0, false, {}});
    size_t n = keys.size();
    std::vector<PawnStructure> first(n), later(n);
    simulatePass(tuner.pawnHistory, keys, own, first);
    std::vector<PawnSlot> settled = tuner.pawnHistory;
    simulatePass(settled, keys, own, later);

    // A key is shared when two different structures turn up for it anywhere above; positions
    // with any other key find their own structure in any table.
    std::unordered_map<uint32_t, std::pair<PawnStructure, bool>> byKey;
    byKey.reserve(n);
    auto note = [&byKey](uint32_t key, const PawnStructure& s) {
        auto [it, inserted] = byKey.try_emplace(key, s, false);
        if (!inserted && !(it->second.first == s)) it->second.second = true;
    };
    for (size_t i = 0; i < n; i++) {
        note(keys[i], own[i]);
        note(keys[i], first[i]);
        note(keys[i], later[i]);
    }
    tuner.forced.clear();
    for (size_t i = 0; i < n; i++)
        if (byKey[keys[i]].second)
            tuner.forced.push_back({static_cast<uint32_t>(i), first[i], later[i]});
}

// A line is a result character, one separator and a FEN.
bool hasResult(const std::string& line) { return !line.empty() && (line[0] == '1' || line[0] == '0' || line[0] == '='); }
std::string fenOf(const std::string& line) { return line.size() < 3 ? std::string() : line.substr(2); }

void reportIllegal(const std::string& line) { WriteLine("Illegal string: " + line); }
void reportBadFen(const std::string& fen) { WriteLine("ERR FEN: " + fen); }

void clearPawnTable(Position& pos) {
    for (PawnEntry& e : pos.pawnTable.entries) e.key = 0;
}

// Parses every line once, in order. An unusable line is reported the first time this tuner
// meets it, with what the reader prints on the way, and never again: it recurs on every
// evaluation and in every epoch, and one long bad line would otherwise flood the output.
void buildCache(Tuner& tuner) {
    tuner.positions.clear();
    std::vector<uint32_t> keys;
    std::vector<PawnStructure> own;
    Position& pos = *tuner.position;
    const std::hash<std::string> lineHash;
    for (const std::string& line : tuner.lines) {
        auto fresh = [&] { return tuner.reported.insert(lineHash(line)).second; };
        if (!hasResult(line)) {
            if (fresh()) reportIllegal(line);
            continue;
        }
        const char c = line[0];
        std::string fen = fenOf(line);
        if (!setFromFenQuietly(pos, fen)) {
            if (fresh()) {
                setFromFen(pos, fen);  // for the reader's own message
                reportBadFen(fen);
            }
            continue;
        }
        TrainingPosition t;
        for (Square s = 0; s < 64; s++) t.board[s] = pos.board[s];
        t.sideToMove = pos.sideToMove;
        t.castling = pos.castling;
        t.epSquare = pos.epSquare;
        t.result = c == '1' ? 2 : c == '=' ? 1 : 0;
        t.fifty = pos.fifty;
        t.gamePly = pos.gamePly;
        tuner.positions.push_back(t);
        keys.push_back(pos.pawnKey);
        own.push_back(PawnStructure{{pos.pieces[PAWN | WHITE], pos.pieces[PAWN | BLACK]}});
    }
    tuner.terms.assign(tuner.positions.size(), 0.0);
    planPawnEntries(tuner, keys, own);
    tuner.cacheValid = true;
    tuner.firstEvaluation = true;
}

}  // namespace

void RebuildPosition(Position& pos, const TrainingPosition& t) {
    clearPosition(pos);
    for (Square s = 0; s < 64; s++) {
        int piece = t.board[s];
        if (!piece) continue;
        putPiece(pos, s, piece);
        if (typeOf(piece) == KING) pos.kingSquare[colorOf(piece)] = static_cast<uint8_t>(s);
    }
    pos.sideToMove = t.sideToMove;
    pos.castling = t.castling;
    pos.epSquare = t.epSquare;
    pos.fifty = t.fifty;
    pos.gamePly = t.gamePly;
}

// Persistent threads for the per-line terms. Slice 0 runs on the calling thread with the
// Tuner's own position; slice t > 0 on worker t with its own.
class TermPool {
public:
    explicit TermPool(int workers) {
        for (int t = 0; t < workers; t++) scratch.push_back(std::make_unique<Position>());
        for (int t = 0; t < workers; t++) threads.emplace_back([this, t] { workerLoop(t + 1); });
    }

    ~TermPool() {
        {
            std::lock_guard<std::mutex> hold(lock);
            quit = true;
        }
        wake.notify_all();
        for (std::thread& th : threads) th.join();
    }

    int slices() const { return static_cast<int>(threads.size()) + 1; }

    // Called while the workers wait for a job.
    void clearTables() {
        for (auto& pos : scratch) clearPawnTable(*pos);
    }

    void run(Tuner& tuner) {
        {
            std::lock_guard<std::mutex> hold(lock);
            job = &tuner;
            pending = static_cast<int>(threads.size());
            generation++;
        }
        wake.notify_all();
        runSlice(tuner, 0, *tuner.position, tuner.attacks);
        std::unique_lock<std::mutex> hold(lock);
        finished.wait(hold, [this] { return pending == 0; });
        job = nullptr;
    }

private:
    void runSlice(Tuner& tuner, int slice, Position& pos, AttackMap& attacks) {
        size_t n = tuner.positions.size();
        size_t s = static_cast<size_t>(slices());
        size_t begin = n * slice / s;
        size_t end = n * (slice + 1) / s;
        computeTerms(tuner, begin, end, pos, attacks);
    }

    void workerLoop(int slice) {
        AttackMap attacks;
        Position& pos = *scratch[slice - 1];
        uint64_t seen = 0;
        for (;;) {
            Tuner* tuner;
            {
                std::unique_lock<std::mutex> hold(lock);
                wake.wait(hold, [&] { return quit || generation != seen; });
                if (quit) return;
                seen = generation;
                tuner = job;
            }
            runSlice(*tuner, slice, pos, attacks);
            std::lock_guard<std::mutex> hold(lock);
            if (--pending == 0) finished.notify_one();
        }
    }

    std::vector<std::unique_ptr<Position>> scratch;
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable finished;
    uint64_t generation = 0;
    int pending = 0;
    bool quit = false;
    Tuner* job = nullptr;
};

Tuner::Tuner(int threads) : position(std::make_unique<Position>()), attacks{} {
    if (threads <= 0) threads = UsableCpuCount();
    maxThreads = threads < 1 ? 1 : threads;
}

Tuner::~Tuner() = default;

void SetTrainingSet(Tuner& tuner, std::vector<std::string> lines) {
    tuner.lines = std::move(lines);
    tuner.cacheValid = false;
}

bool ReadTrainingSet(Tuner& tuner, const std::string& path) {
    std::vector<std::string> lines;
    // Binary, since a text-mode read on Windows would end the file at a Ctrl-Z byte; the
    // carriage return of a CR LF line end is dropped here instead.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    SetTrainingSet(tuner, std::move(lines));
    return static_cast<bool>(in.is_open());
}

bool HasUsableLine(Tuner& tuner) {
    for (const std::string& line : tuner.lines)
        if (hasResult(line) && setFromFenQuietly(*tuner.position, fenOf(line))) return true;
    return false;
}

double Penalty(const ParamVector& v) {
    double sum = 0;
    for (int32_t x : v) {
        // The square is a 32-bit value, wrapping like the integer arithmetic it stands for.
        uint32_t u = static_cast<uint32_t>(x);
        sum += static_cast<int32_t>(u * u);
    }
    return sum * 1e-10 / static_cast<double>(v.size());
}

double PredictionError(Tuner& tuner) {
    if (!tuner.cacheValid) {
        buildCache(tuner);
        // Entries left from another training set could hold a structure that now shares a key.
        clearPawnTable(*tuner.position);
        if (tuner.pool) tuner.pool->clearTables();
    }

    size_t n = tuner.positions.size();
    size_t wanted = n / MIN_POSITIONS_PER_THREAD;
    if (wanted > static_cast<size_t>(tuner.maxThreads)) wanted = tuner.maxThreads;
    if (wanted > 1 && (!tuner.pool || tuner.pool->slices() < static_cast<int>(wanted))) {
        tuner.pool.reset();
        tuner.pool = std::make_unique<TermPool>(static_cast<int>(wanted) - 1);
    }
    if (wanted > 1) tuner.pool->run(tuner);
    else computeTerms(tuner, 0, n, *tuner.position, tuner.attacks);
    tuner.firstEvaluation = false;

    double sum = 0;
    for (double term : tuner.terms) sum += term;
    return std::sqrt(sum / static_cast<double>(n));
}

double Objective(Tuner& tuner) {
    tuner.evaluations++;
    double penalty = Penalty(Params);
    return penalty + PredictionError(tuner);
}
