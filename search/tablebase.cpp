// Syzygy tables in the search, over Debian's Fathom prober (libfathom).
//
// Two habits of that build shape this adapter:
// - it takes no locks: a table is mapped on its first probe, and two threads probing a fresh
//   table at once crash it. InitTablebases therefore probes every table once before any search
//   runs; afterwards probes only read, and all search threads may probe at the same time.
// - tb_init may be called again and frees what it loaded before (tb_free followed by tb_init
//   crashes, so tb_free is never called), but an empty path leaves TB_LARGEST at its old value
//   over unloaded tables, which crash a probe. The adapter keeps its own largest piece count.
#include "search/tablebase.h"

#include <tbprobe.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "search/engine.h"
#include "platform/pathlist.h"
#include "platform/quietstderr.h"
#include "platform/tablefiles.h"
#include "search/tt.h"

namespace {

// Written by InitTablebases only while no search runs; read at every probe.
std::atomic<int> Largest{0};

// The directory of sound files the prober was last given, when some file had to be left out; it
// must outlive the prober's use of it, which maps tables as late as their first probe.
std::string CurrentView;

// Loading and the end of the process exclude each other: the end may come on another thread
// (a signal, the console closing). Once it has come nothing is loaded again.
std::mutex LoadLock;
bool Ending = false;

// Probes running now. A probe counts itself before it reads Largest, and the end of the process
// clears Largest before it waits for the count to fall to 0, so no probe runs while it unloads.
std::atomic<int> Probing{0};
struct ProbeScope {
    ProbeScope() { Probing.fetch_add(1); }
    ~ProbeScope() { Probing.fetch_sub(1); }
    ProbeScope(const ProbeScope&) = delete;
    ProbeScope& operator=(const ProbeScope&) = delete;
};

constexpr int TB_MAX_PIECES = 7;

constexpr char PROBER_SEPARATOR = PathListSeparator();

// The prober's view of a position. Its square index is our bitboard's bit index, so the sets
// pass unchanged and square s is 63 - s there; that mirrors the board from the a-file to the
// h-file, which changes no value because positions where castling is possible are not probed.
struct TbRecord {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    unsigned rule50;
    unsigned ep;
    bool turn;
};

inline unsigned proberSquare(Square s) { return s == NO_SQUARE ? 0 : 63u - static_cast<unsigned>(s); }

// The record of a placement given as sets by piece code and by colour.
inline TbRecord recordOf(const Bitboard* p, const Bitboard* occupied, unsigned rule50, unsigned ep, bool whiteToMove) {
    return {occupied[WHITE],
            occupied[BLACK],
            p[KING] | p[KING | BLACK],
            p[QUEEN] | p[QUEEN | BLACK],
            p[ROOK] | p[ROOK | BLACK],
            p[BISHOP] | p[BISHOP | BLACK],
            p[KNIGHT] | p[KNIGHT | BLACK],
            p[PAWN] | p[PAWN | BLACK],
            rule50,
            ep,
            whiteToMove};
}

inline TbRecord makeRecord(const Position& pos, unsigned rule50) {
    return recordOf(pos.pieces, pos.occupied, rule50, proberSquare(pos.epSquare), pos.sideToMove == WHITE);
}

// Whether the loaded tables hold positions with as many pieces as this one.
inline bool tablesCover(const Position& pos) {
    const int largest = TbLargest();
    return largest != 0 && popcount(pos.all()) <= largest;
}

// The tables hold no castling rights: where the side to move could castle, they do not apply.
inline bool castlingPossible(const Position& pos) {
    const int us = pos.sideToMove;
    return canCastle(pos, us, KING_SIDE) || canCastle(pos, us, QUEEN_SIDE);
}

// A table result holds at any depth: stored deeper than any search reaches, so that no result
// of the same search replaces it.
constexpr int TB_RESULT_DEPTH = MAX_PLY;

inline unsigned probeWdlRecord(const TbRecord& r) {
    return tb_probe_wdl(r.white, r.black, r.kings, r.queens, r.rooks, r.bishops, r.knights, r.pawns,
                        0, 0, r.ep, r.turn);
}

// The prober's 0..4 as -2..2; anything else is no answer.
inline bool wdlValue(unsigned result, int& wdl) {
    if (result > TB_WIN) return false;
    wdl = static_cast<int>(result) - 2;
    return true;
}

// The squares a piece of `type` and colour `c` on s attacks.
Bitboard attacksOf(int type, int c, Square s, Bitboard occ) {
    switch (type) {
        case PAWN: return PawnAttacks[s][c];
        case KNIGHT: return KnightAttacks[s];
        case BISHOP: return bishopAttacks(s, occ);
        case ROOK: return rookAttacks(s, occ);
        case QUEEN: return queenAttacks(s, occ);
        default: return KingAttacks[s];
    }
}

// One king per side, disjoint and complete piece sets, no pawn on the first or last rank, and the
// side not to move not in check.
bool isValidRecord(const TbRecord& r) {
    Bitboard occ = r.white | r.black;
    if (r.white & r.black) return false;
    if (popcount(r.kings & r.white) != 1 || popcount(r.kings & r.black) != 1) return false;
    const Bitboard sets[6] = {r.kings, r.queens, r.rooks, r.bishops, r.knights, r.pawns};
    Bitboard all = 0;
    int count = 0;
    for (Bitboard b : sets) {
        all |= b;
        count += popcount(b);
    }
    if (all != occ || count != popcount(occ)) return false;
    if (r.pawns & (RANK_1 | RANK_8)) return false;

    int us = r.turn ? WHITE : BLACK;
    Bitboard ours = us == WHITE ? r.white : r.black;
    Square king = lsbSquare(r.kings & ~ours);
    Bitboard attackers = (PawnAttacks[king][us ^ 1] & r.pawns) | (KnightAttacks[king] & r.knights) |
                         (KingAttacks[king] & r.kings) |
                         (bishopAttacks(king, occ) & (r.bishops | r.queens)) |
                         (rookAttacks(king, occ) & (r.rooks | r.queens));
    return (attackers & ours) == 0;
}

// The checks every probe outside the tree opens with, so that no caller can skip one: tables
// that cover the position, no castling for the side to move, and a record the prober can
// handle. The caller holds a ProbeScope.
bool probeRecord(const Position& pos, unsigned rule50, TbRecord& r) {
    if (!tablesCover(pos) || castlingPossible(pos)) return false;
    r = makeRecord(pos, rule50);
    return isValidRecord(r);
}

// The prober's root probe, which both root probes open with: the tables' choice, or
// TB_RESULT_FAILED where they cannot answer, and with `results` the result of every root move.
// The root probes count the fifty-move counter. The en-passant square goes along too: without
// it the tables may name a move that gives away a result only the en-passant capture keeps.
unsigned rootProbeResult(const Position& pos, unsigned* results) {
    ProbeScope scope;
    TbRecord r;
    if (!probeRecord(pos, static_cast<unsigned>(std::clamp(pos.fifty, 0, 255)), r)) return TB_RESULT_FAILED;
    return tb_probe_root(r.white, r.black, r.kings, r.queens, r.rooks, r.bishops, r.knights, r.pawns, r.rule50, 0,
                         r.ep, r.turn, results);
}

// The tables' root move as one of the position's legal moves, or MOVE_NONE.
Move rootMove(Position& pos, unsigned result) {
    static constexpr int PROMOTION_TYPES[5] = {0, QUEEN, ROOK, BISHOP, KNIGHT};
    int us = pos.sideToMove;
    unsigned promotes = TB_GET_PROMOTES(result);
    if (promotes > TB_PROMOTES_KNIGHT) return MOVE_NONE;
    Square from = 63 - static_cast<Square>(TB_GET_FROM(result));
    Square to = 63 - static_cast<Square>(TB_GET_TO(result));
    int promotion = promotes ? PROMOTION_TYPES[promotes] | us : 0;
    int captured = TB_GET_EP(result) ? PAWN | (us ^ 1) : pos.board[to];
    Move m = makeMoveCode(from, to, promotion, captured, pos.board[from]);
    return isLegal(pos, m) ? m : MOVE_NONE;
}

// The table name a file stem stands for ("KRPvKR"): each side a king and then its other pieces.
bool isTableName(const std::string& stem) {
    size_t v = stem.find('v');
    if (v == std::string::npos || v == 0 || v + 1 >= stem.size() || stem.size() - 1 > TB_MAX_PIECES)
        return false;
    if (stem[0] != 'K' || stem[v + 1] != 'K') return false;
    for (size_t i = 0; i < stem.size(); i++) {
        if (i == 0 || i == v || i == v + 1) continue;
        if (std::string("QRBNP").find(stem[i]) == std::string::npos) return false;
    }
    return true;
}

// The files of one table that passed the checks; empty where none did.
struct TableFiles {
    std::string wdl, dtz;
};

// Why a directory of the path gives no tables, or an empty text when it can be listed.
std::string directoryFault(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(dir, ec);
    if (!fs::exists(status)) return "it does not exist";
    if (!fs::is_directory(status)) return "it is not a directory";
    fs::directory_iterator it(dir, ec);
    return ec ? "it cannot be read" : "";
}

// The directories that can be listed; each other one gets one line.
std::vector<std::string> readableDirectories(const std::vector<std::string>& dirs) {
    std::vector<std::string> readable;
    for (const std::string& dir : dirs) {
        std::string fault = directoryFault(dir);
        if (fault.empty()) readable.push_back(dir);
        else WriteLine("info string Tablebase directory " + dir + " is not loaded: " + fault);
    }
    return readable;
}

// The table files of the directories, the first sound one of each name and kind, as the prober
// would take them in directory order. Every damaged file gets one line and marks its directory
// in `damaged`.
std::map<std::string, TableFiles> findTables(const std::vector<std::string>& dirs, std::vector<bool>& damaged) {
    std::map<std::string, TableFiles> tables;
    damaged.assign(dirs.size(), false);
    for (size_t d = 0; d < dirs.size(); d++) {
        const std::string& dir = dirs[d];
        // With whether each is a regular file: the prober opens anything named like a table,
        // and opening a FIFO or a device can wait for ever, so the others are left out unopened.
        std::vector<std::pair<std::filesystem::path, bool>> files;
        std::error_code ec;
        std::filesystem::directory_iterator it(dir, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            const std::filesystem::path& file = it->path();
            std::error_code typeError;
            if (file.extension() != ".rtbw" && file.extension() != ".rtbz") continue;
            if (isTableName(file.stem().string())) files.push_back({file, it->is_regular_file(typeError)});
        }
        std::sort(files.begin(), files.end());
        for (const auto& [file, regular] : files) {
            TableKind kind = file.extension() == ".rtbw" ? TABLE_WDL : TABLE_DTZ;
            std::string name = file.stem().string();
            std::string& slot = kind == TABLE_WDL ? tables[name].wdl : tables[name].dtz;
            if (!slot.empty()) continue;  // the prober never reaches this one
            std::string fault = regular ? TableFileFault(file.string(), name, kind) : "it is not a regular file";
            if (fault.empty()) {
                slot = file.string();
                continue;
            }
            damaged[d] = true;
            WriteLine("info string Tablebase file " + file.string() + " is not loaded: " + fault);
        }
    }
    // A table is loaded through its WDL file; a DTZ file alone is never read.
    for (auto it = tables.begin(); it != tables.end();)
        it = it->second.wdl.empty() ? tables.erase(it) : std::next(it);
    return tables;
}

// Maps the table of `name` by probing one position of its material in which nothing can be
// captured and nobody is in check, so the prober reads this table and no other.
void warmUpTable(const std::string& name) {
    std::vector<int> pieces;
    size_t v = name.find('v');
    for (size_t i = 0; i < name.size(); i++)
        if (i != v) pieces.push_back(pieceFromLetter(i < v ? name[i] : static_cast<char>(std::tolower(name[i]))));

    uint64_t seed = 0x9E3779B97F4A7C15ULL;
    for (char ch : name) seed = (seed ^ static_cast<uint8_t>(ch)) * 0x100000001B3ULL;
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };

    for (int attempt = 0; attempt < 1000; attempt++) {
        Square squares[TB_MAX_PIECES];
        Bitboard occupied[2] = {0, 0};
        Bitboard sets[14] = {};
        bool placed = true;
        for (size_t i = 0; i < pieces.size() && placed; i++) {
            bool pawn = typeOf(pieces[i]) == PAWN;
            Square s = pawn ? 8 + static_cast<Square>(next() % 48) : static_cast<Square>(next() % 64);
            placed = ((occupied[0] | occupied[1]) & SquareBB[s]) == 0;
            squares[i] = s;
            occupied[colorOf(pieces[i])] |= SquareBB[s];
            sets[pieces[i]] |= SquareBB[s];
        }
        if (!placed) continue;
        Bitboard occ = occupied[0] | occupied[1];
        bool quiet = true;
        for (size_t i = 0; i < pieces.size() && quiet; i++) {
            int c = colorOf(pieces[i]);
            quiet = (attacksOf(typeOf(pieces[i]), c, squares[i], occ) & occupied[c ^ 1]) == 0;
        }
        if (!quiet) continue;
        probeWdlRecord(recordOf(sets, occupied, 0, 0, true));
        return;
    }
}

std::string joinDirectories(const std::vector<std::string>& dirs) {
    std::string path;
    for (const std::string& dir : dirs) {
        if (!path.empty()) path += PROBER_SEPARATOR;
        path += dir;
    }
    return path;
}

std::vector<std::string> splitDirectories(const std::string& paths) {
    std::vector<std::string> dirs;
    std::string current;
    for (char ch : paths) {
        bool separator = IsPathListSeparator(ch);
        if (!separator) {
            current += ch;
            continue;
        }
        if (!current.empty()) dirs.push_back(current);
        current.clear();
    }
    if (!current.empty()) dirs.push_back(current);
    return dirs;
}

}  // namespace

void InitTablebases(const std::string& paths) {
    std::lock_guard<std::mutex> hold(LoadLock);
    if (Ending) return;
    Largest.store(0, std::memory_order_relaxed);
    bool unload = paths.empty() || paths == "<empty>";
    std::vector<std::string> dirs;
    if (!unload) dirs = readableDirectories(splitDirectories(paths));

    std::vector<bool> damaged;
    std::map<std::string, TableFiles> tables;
    if (!unload) tables = findTables(dirs, damaged);
    std::string proberPath;
    bool viewMade = false;
    if (std::find(damaged.begin(), damaged.end(), true) != damaged.end()) {
        // The prober takes whole directories, so it gets one that holds only the sound files.
        std::vector<TableFile> sound;
        for (const auto& [name, files] : tables) {
            sound.push_back({name + ".rtbw", files.wdl});
            if (!files.dtz.empty()) sound.push_back({name + ".rtbz", files.dtz});
        }
        proberPath = sound.empty() ? "" : TableView(sound);
        viewMade = !proberPath.empty();
        if (proberPath.empty() && !sound.empty()) {
            // Without links, a directory with a damaged file is left out whole.
            std::vector<std::string> clean;
            for (size_t d = 0; d < dirs.size(); d++) {
                if (!damaged[d]) clean.push_back(dirs[d]);
                else WriteLine("info string Tablebase directory " + dirs[d] +
                               " is not loaded: no links could be made to its sound files");
            }
            dirs = clean;
            tables = findTables(dirs, damaged);
            proberPath = joinDirectories(dirs);
        }
    } else {
        proberPath = joinDirectories(dirs);
    }

    // The prober reports a spurious "munmap" error on standard error for every table it
    // unloads, and complains there about files it dislikes; Vexa writes nothing there.
    std::fflush(stdout);
    int saved = SilenceStandardError();
    tb_init(proberPath.c_str());
    // The prober has let go of the tables of the last path, so their view can go.
    RemoveTableView(CurrentView);
    CurrentView = viewMade ? proberPath : "";
    int largest = proberPath.empty() ? 0 : static_cast<int>(TB_LARGEST);
    for (const auto& entry : tables)
        if (static_cast<int>(entry.first.size()) - 1 <= largest) warmUpTable(entry.first);
    std::fflush(stdout);
    RestoreStandardError(saved);
    if (unload) return;
    Largest.store(largest, std::memory_order_relaxed);

    WriteLine("Found " + std::to_string(tables.size()) + " tablebases.");
}

void ReleaseTablebases() {
    std::lock_guard<std::mutex> hold(LoadLock);
    Ending = true;
    if (CurrentView.empty()) return;
    Largest.store(0);
    while (Probing.load() != 0) std::this_thread::yield();
    // Windows keeps a mapped file from being deleted, so the tables are let go of first. Output
    // is not flushed: after quit a GUI that no longer reads could keep it blocked.
    int saved = SilenceStandardError();
    tb_init("");
    RestoreStandardError(saved);
    RemoveTableView(CurrentView);
    CurrentView.clear();
}

// In the order of every probe's count (ProbeScope), on x86 a plain load all the same.
int TbLargest() { return Largest.load(); }

TbProbeResult ProbeInTree(Engine& e, int depth, int ply, int alpha, int beta, int& score) {
    // Only right after a capture or pawn move, since the WDL tables assume a fifty-move counter
    // of 0, and never where castling could change the value.
    const Position& pos = e.position;
    if (depth < 2 || pos.fifty != 0 || !tablesCover(pos)) return TB_NO_CUT;
    if (e.flags.load(std::memory_order_relaxed) & TABLE_ROOT) return TB_NO_CUT;
    if (popcount(pos.all()) == TbLargest() && depth < e.limits.syzygyProbeDepth) return TB_NO_CUT;
    if (castlingPossible(pos)) return TB_NO_CUT;
    // Counted only once it will probe: without tables a node pays nothing.
    ProbeScope scope;
    if (TbLargest() == 0) return TB_NO_CUT;  // the process is ending

    int wdl;
    if (!ProbeWdl(pos, wdl)) return TB_NO_CUT;
    e.countTbHit();

    int value, bound;
    if (wdl == -2) {
        value = ply - SCORE_TB_WIN;
        bound = BOUND_UPPER;
        if (value > alpha) return TB_NO_CUT;
    } else if (wdl == 2) {
        value = SCORE_TB_WIN - ply;
        bound = BOUND_LOWER;
        if (value < beta) return TB_NO_CUT;
    } else {
        value = SCORE_DRAW;
        bound = BOUND_EXACT;
    }
    StoreTT(MOVE_NONE, value, TB_RESULT_DEPTH, 0, bound, positionKey(pos));
    score = value;
    return TB_CUT;
}

bool ProbeWdl(const Position& pos, int& wdl) {
    ProbeScope scope;
    TbRecord r;
    if (!probeRecord(pos, 0, r)) return false;
    return wdlValue(probeWdlRecord(r), wdl);
}

bool ProbeRoot(Position& pos, Move& move, int& wdl) {
    const unsigned result = rootProbeResult(pos, nullptr);
    if (result == TB_RESULT_FAILED) return false;
    move = MOVE_NONE;
    if (result == TB_RESULT_CHECKMATE) {
        wdl = -2;
        return true;
    }
    if (result == TB_RESULT_STALEMATE) {
        wdl = 0;
        return true;
    }
    if (!wdlValue(TB_GET_WDL(result), wdl)) return false;
    move = rootMove(pos, result);
    return true;
}

Move ProbeRootTablebase(Engine& e) {
    Move move;
    int wdl;
    if (!ProbeRoot(e.position, move, wdl)) return MOVE_NONE;
    return move;
}

int TbMoveScore(int wdl) {
    if (wdl == 2) return SCORE_TB_WIN - 1;
    if (wdl == -2) return 1 - SCORE_TB_WIN;
    return SCORE_DRAW;
}

int TableLine(Engine& e, Move first, Move* line, int limit) {
    Position& pos = e.position;
    int length = 0;
    for (Move m = first; m != MOVE_NONE && length < limit && makeMove(pos, m);) {
        line[length++] = m;
        // Past a draw by rule the tables' choices mean nothing, and a drawn line may cycle.
        if (pos.fifty >= 100 || repetitionCount(pos) >= 2 || isDeadPosition(pos)) break;
        int wdl;
        if (!ProbeRoot(pos, m, wdl)) break;
        e.countTbHit();
    }
    for (int i = 0; i < length; i++) unmakeMove(pos);
    return length;
}

int ProbeRootTablebaseMoves(Engine& e, TableRootMove* moves) {
    Position& pos = e.position;
    unsigned results[TB_MAX_MOVES];
    const unsigned chosen = rootProbeResult(pos, results);
    if (chosen == TB_RESULT_FAILED || chosen == TB_RESULT_CHECKMATE || chosen == TB_RESULT_STALEMATE) return 0;
    const Move first = rootMove(pos, chosen);
    int count = 0;
    for (int i = 0; i < TB_MAX_MOVES && results[i] != TB_RESULT_FAILED; i++) {
        TableRootMove m{rootMove(pos, results[i]), 0, static_cast<int>(TB_GET_DTZ(results[i]))};
        if (m.move == MOVE_NONE || !wdlValue(TB_GET_WDL(results[i]), m.wdl)) continue;
        moves[count++] = m;
    }
    // Better results first; a win sooner, a loss or a draw later.
    auto better = [first](const TableRootMove& a, const TableRootMove& b) {
        if ((a.move == first) != (b.move == first)) return a.move == first;
        if (a.wdl != b.wdl) return a.wdl > b.wdl;
        if (a.dtz != b.dtz) return a.wdl > 0 ? a.dtz < b.dtz : a.dtz > b.dtz;
        return a.move < b.move;
    };
    std::sort(moves, moves + count, better);
    return count;
}
