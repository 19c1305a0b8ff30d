#include "platform/tablefiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t WDL_MAGIC = 0x5D23E871;
constexpr uint32_t DTZ_MAGIC = 0xA50C66D7;
// Every table ends in its data blocks, padded to 64 bytes, and a 16-byte tail.
constexpr uint64_t TAIL_BYTES = 16;
constexpr int FLAG_SPLIT = 1;  // header: both sides to move stored (WDL), material not symmetric
constexpr int FLAG_PAWNS = 2;  // header: four pawn files, each with its own piece order
constexpr int SINGLE_VALUE = 128;  // per table: one value for every position, no data
constexpr int DTZ_MAPPED = 2;      // per DTZ table: stored values go through a map
constexpr int DTZ_WIDE_MAP = 16;   // ... of 16-bit entries

// Reads a table file from its start, as far as the checks need.
class HeaderReader {
public:
    explicit HeaderReader(const std::string& path) : in(path, std::ios::binary) {
        std::error_code ec;
        uintmax_t bytes = fs::file_size(path, ec);
        if (!ec && in) size = bytes;
    }
    uint64_t fileSize() const { return size; }
    // The byte at `at`, or -1 past the end of the file.
    int byte(uint64_t at) {
        if (at >= size) return -1;
        if (at >= buffer.size()) {
            uint64_t want = std::min<uint64_t>(size, std::max<uint64_t>(at + 1, 2 * buffer.size() + 4096));
            size_t had = buffer.size();
            buffer.resize(static_cast<size_t>(want));
            in.seekg(static_cast<std::streamoff>(had));
            in.read(reinterpret_cast<char*>(buffer.data() + had), static_cast<std::streamsize>(want - had));
            if (in.gcount() != static_cast<std::streamsize>(want - had)) {
                size = had;  // unreadable past here
                buffer.resize(had);
                return -1;
            }
        }
        return buffer[static_cast<size_t>(at)];
    }
    // A little-endian number of `width` bytes at `at`, or -1 past the end.
    int64_t number(uint64_t at, int width) {
        int64_t value = 0;
        for (int i = width - 1; i >= 0; i--) {
            int b = byte(at + static_cast<uint64_t>(i));
            if (b < 0) return -1;
            value = value << 8 | b;
        }
        return value;
    }

private:
    std::ifstream in;
    uint64_t size = 0;
    std::vector<uint8_t> buffer;
};

// The file's piece code of a letter: pawn 1 .. king 6, black 8 more.
int filePiece(char letter, bool black) {
    static const std::string LETTERS = "PNBRQK";
    return static_cast<int>(LETTERS.find(letter)) + 1 + (black ? 8 : 0);
}

uint64_t binomial(int n, int k) {
    if (k < 0 || n < k) return 0;
    uint64_t c = 1;
    for (int i = 0; i < k; i++) c = c * static_cast<uint64_t>(n - i) / static_cast<uint64_t>(i + 1);
    return c;
}

// How many positions one table of the file encodes, for its piece list in encoding order and,
// with pawns, the file (0 = a .. 3 = d) its leading pawn stands on. The first group is the
// leading pawns, else the kings with a lone piece where there is one (31,332 placements up to
// symmetry) or the two kings (462); every later group of like pieces takes its free squares.
uint64_t positionCount(const std::vector<int>& pieces, bool pawns, bool bothSidesPawns, bool lonePiece,
                       int file) {
    std::vector<int> groups{1};
    int first = pawns ? 0 : lonePiece ? 3 : 2;
    for (size_t i = 1; i < pieces.size(); i++) {
        if (--first > 0 || pieces[i] == pieces[i - 1]) groups.back()++;
        else groups.push_back(1);
    }
    uint64_t count;
    int free = 64 - groups[0];
    size_t next = 1;
    if (pawns) {
        // The leading pawn goes rank by rank up its file; the others of the group take the
        // squares it leaves, two fewer for every step, since the board is mirrored to files a-d.
        count = 0;
        for (int rank = 0; rank < 6; rank++) count += binomial(47 - 2 * (6 * file + rank), groups[0] - 1);
        if (bothSidesPawns && groups.size() > 1) {
            count *= binomial(48 - groups[0], groups[1]);
            free -= groups[1];
            next = 2;
        }
    } else {
        count = lonePiece ? 31332 : 462;
    }
    for (; next < groups.size(); next++) {
        count *= binomial(free, groups[next]);
        free -= groups[next];
    }
    return count;
}

// The symbols at `at`, three bytes each: a pair of smaller symbols in 12 bits each, or a value
// when the second is all ones. Every pair must name symbols of the table, and no symbol may
// contain itself, or expanding it would never end.
bool soundSymbolTree(HeaderReader& r, uint64_t at, int symbols) {
    constexpr int VALUE = 0xFFF;
    std::vector<int> left(symbols), right(symbols);
    for (int s = 0; s < symbols; s++) {
        int64_t w = r.number(at + 3 * static_cast<uint64_t>(s), 3);
        if (w < 0) return false;
        left[s] = static_cast<int>(w & 0xFFF);
        right[s] = static_cast<int>(w >> 12);
        if (right[s] != VALUE && (left[s] >= symbols || right[s] >= symbols)) return false;
    }
    // Depth-first, marking symbols open while below them and done after.
    std::vector<char> state(symbols, 0);
    std::vector<std::pair<int, int>> stack;  // symbol, children seen
    for (int root = 0; root < symbols; root++) {
        if (state[root]) continue;
        stack.push_back({root, 0});
        state[root] = 1;
        while (!stack.empty()) {
            auto& [s, seen] = stack.back();
            if (right[s] == VALUE || seen == 2) {
                state[s] = 2;
                stack.pop_back();
                continue;
            }
            int child = seen++ == 0 ? left[s] : right[s];
            if (state[child] == 1) return false;
            if (state[child] == 0) {
                state[child] = 1;
                stack.push_back({child, 0});
            }
        }
    }
    return true;
}

// What the header announces for one table: how its index, block lengths and data add up.
struct TableSizes {
    int flags = 0;
    uint64_t indexEntries = 0, lengthEntries = 0, blocks = 0, blockBytes = 0;
    uint64_t positions = 0;
    uint64_t indexAt = 0, lengthsAt = 0;  // where the file holds them
};

// Every index entry must point at one of the table's blocks (padding included), and the block
// lengths, each one less than the positions its block holds, must add up to the table: the
// prober follows both without a check.
bool soundIndexAndLengths(HeaderReader& r, const TableSizes& t) {
    if (t.blocks == 0) return true;
    for (uint64_t i = 0; i < t.indexEntries; i++) {
        int64_t block = r.number(t.indexAt + 6 * i, 4);
        if (block < 0 || static_cast<uint64_t>(block) >= t.lengthEntries) return false;
    }
    uint64_t covered = 0;
    for (uint64_t i = 0; i < t.blocks; i++) {
        int64_t length = r.number(t.lengthsAt + 2 * i, 2);
        if (length < 0) return false;
        covered += static_cast<uint64_t>(length) + 1;
    }
    return covered == t.positions;
}

// Reads the sizes block of one table at `at`; returns the offset past it, or 0 when it runs out
// of the file or holds what no table has.
uint64_t readSizes(HeaderReader& r, uint64_t at, uint64_t positions, TableSizes& t) {
    t.flags = r.byte(at);
    if (t.flags < 0) return 0;
    if (t.flags & SINGLE_VALUE) return r.byte(at + 1) < 0 ? 0 : at + 2;
    int blockLog = r.byte(at + 1), spanLog = r.byte(at + 2), padding = r.byte(at + 3);
    int64_t blocks = r.number(at + 4, 4);
    int maxLength = r.byte(at + 8), minLength = r.byte(at + 9);
    if (blockLog < 0 || blockLog > 30 || spanLog < 0 || spanLog > 30 || padding < 0 || blocks < 0 ||
        maxLength < minLength || maxLength > 32)
        return 0;
    const uint64_t span = uint64_t{1} << spanLog;
    t.positions = positions;
    t.indexEntries = (positions + span - 1) / span;
    t.blocks = static_cast<uint64_t>(blocks);
    t.lengthEntries = t.blocks + static_cast<uint64_t>(padding);
    t.blockBytes = uint64_t{1} << blockLog;
    at += 10 + 2 * static_cast<uint64_t>(maxLength - minLength + 1);
    // Symbols are numbered in 12 bits.
    int64_t symbols = r.number(at, 2);
    if (symbols < 0 || symbols > 4096 || !soundSymbolTree(r, at + 2, static_cast<int>(symbols))) return 0;
    at += 2 + 3 * static_cast<uint64_t>(symbols) + static_cast<uint64_t>(symbols & 1);
    return r.byte(at - 1) < 0 ? 0 : at;
}

// Past the value maps a DTZ table keeps after its sizes; 0 when they run out of the file.
uint64_t skipValueMaps(HeaderReader& r, uint64_t at, int flags) {
    if (!(flags & DTZ_MAPPED)) return at;
    const bool wide = flags & DTZ_WIDE_MAP;
    if (wide) at += at & 1;
    for (int i = 0; i < 4; i++) {
        int64_t length = r.number(at, wide ? 2 : 1);
        if (length < 0) return 0;
        at += wide ? 2 + 2 * static_cast<uint64_t>(length) : 1 + static_cast<uint64_t>(length);
    }
    return at;
}

uint64_t align(uint64_t at, uint64_t to) { return (at + to - 1) / to * to; }


// Places `target` at `link`: a symbolic link, else a hard link, as the file system allows. No
// copy: table sets run to terabytes. A hard link only to a file its owner may write: Windows
// refuses to delete a link to a read-only file, so the view could never be removed.
bool placeFile(const fs::path& target, const fs::path& link) {
    std::error_code ec;
    fs::create_symlink(target, link, ec);
    if (!ec) return true;
    const fs::perms perms = fs::status(target, ec).permissions();
    if (ec || (perms & fs::perms::owner_write) == fs::perms::none) return false;
    fs::create_hard_link(target, link, ec);
    return !ec;
}

}  // namespace

std::string TableFileFault(const std::string& path, const std::string& name, TableKind kind) {
    HeaderReader r(path);
    const uint64_t size = r.fileSize();
    if (size < 64 + TAIL_BYTES || size % 64 != TAIL_BYTES) return "its size is not one a table can have";
    if (r.number(0, 4) != (kind == TABLE_WDL ? WDL_MAGIC : DTZ_MAGIC))
        return kind == TABLE_WDL ? "it lacks the WDL magic number" : "it lacks the DTZ magic number";

    size_t v = name.find('v');
    if (v == std::string::npos || name.find_first_not_of("KQRBNPv") != std::string::npos)
        return "its name is not a table's";
    std::vector<int> material;
    bool whitePawns = false, blackPawns = false;
    for (size_t i = 0; i < name.size(); i++) {
        if (i == v) continue;
        material.push_back(filePiece(name[i], i > v));
        if (name[i] == 'P') (i < v ? whitePawns : blackPawns) = true;
    }
    std::vector<int> sorted = material;
    std::sort(sorted.begin(), sorted.end());
    bool lonePiece = false;
    for (int piece : sorted)
        if ((piece & 7) != 6 && std::count(sorted.begin(), sorted.end(), piece) == 1) lonePiece = true;
    const bool pawns = whitePawns || blackPawns;
    const bool split = name.substr(0, v) != name.substr(v + 1);
    int flags = r.byte(4);
    if (((flags & FLAG_SPLIT) != 0) != split || ((flags & FLAG_PAWNS) != 0) != pawns)
        return "its header does not fit the material of its name";

    // Each pawn file (one file for tables without pawns) lists the pieces in the order it
    // encodes them: for one side to move in the low half of each byte and, in a WDL table of
    // unequal material, for the other side to move in the high half.
    const int files = pawns ? 4 : 1;
    const int sides = kind == TABLE_WDL && split ? 2 : 1;
    const uint64_t orderBytes = whitePawns && blackPawns ? 2 : 1;
    std::vector<uint64_t> positions;
    uint64_t at = 5;
    for (int f = 0; f < files; f++) {
        at += orderBytes;
        for (int side = 0; side < sides; side++) {
            std::vector<int> listed;
            for (size_t k = 0; k < material.size(); k++) {
                int b = r.byte(at + k);
                if (b < 0) return "its header does not fit the material of its name";
                listed.push_back(side == 0 ? b & 15 : b >> 4);
            }
            std::vector<int> order = listed;
            std::sort(listed.begin(), listed.end());
            if (listed != sorted) return "its header does not fit the material of its name";
            positions.push_back(positionCount(order, pawns, whitePawns && blackPawns, lonePiece, f));
        }
        at += material.size();
    }
    at += at & 1;

    // The file is the header, the sizes of each table, the DTZ value maps, the index and block
    // lengths of each table, each table's data on a 64-byte boundary, and the tail: exactly.
    const std::string overrun = "its header announces sizes that do not fit the file";
    std::vector<TableSizes> tables(positions.size());
    for (size_t t = 0; t < tables.size(); t++) {
        at = readSizes(r, at, positions[t], tables[t]);
        if (at == 0) return overrun;
    }
    if (kind == TABLE_DTZ) {
        for (const TableSizes& t : tables) {
            at = skipValueMaps(r, at, t.flags);
            if (at == 0) return overrun;
        }
        at += at & 1;
    }
    auto grow = [&at, size](uint64_t count, uint64_t bytes) {
        const uint64_t room = at < size ? size - at : 0;
        if (count > room / bytes) return false;
        at += count * bytes;
        return true;
    };
    for (TableSizes& t : tables) {
        t.indexAt = at;
        if (!grow(t.indexEntries, 6)) return overrun;
    }
    for (TableSizes& t : tables) {
        t.lengthsAt = at;
        if (!grow(t.lengthEntries, 2)) return overrun;
    }
    for (const TableSizes& t : tables) {
        if (t.blocks == 0) continue;
        at = align(at, 64);
        if (!grow(t.blocks, t.blockBytes)) return overrun;
    }
    if (align(at, 64) + TAIL_BYTES != size) return overrun;
    for (const TableSizes& t : tables)
        if (!soundIndexAndLengths(r, t)) return "its index does not fit its data";
    return "";
}

std::string TableView(const std::vector<TableFile>& files) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return "";
    std::random_device entropy;
    fs::path dir;
    bool made = false;
    for (int attempt = 0; attempt < 100 && !made; attempt++) {
        char name[40];
        std::snprintf(name, sizeof name, "vexa-tables-%08x%08x", static_cast<unsigned>(entropy()),
                      static_cast<unsigned>(entropy()));
        dir = base / name;
        // False when the name is taken: only a directory made here and now is used.
        made = fs::create_directory(dir, ec) && !ec;
        if (!made) continue;
        // Closed to everyone else before anything goes in. It was made open as far as the
        // umask allows, so anything someone else slipped in meanwhile spoils it.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec || !fs::is_empty(dir, ec) || ec) {
            RemoveTableView(dir.string());
            made = false;
        }
    }
    if (!made) return "";
    for (const TableFile& f : files) {
        fs::path target = fs::absolute(f.path, ec);
        if (ec || !placeFile(target, dir / f.fileName)) {
            RemoveTableView(dir.string());
            return "";
        }
    }
    return dir.string();
}

void RemoveTableView(const std::string& view) {
    std::error_code ec;
    if (!view.empty()) fs::remove_all(view, ec);
}
