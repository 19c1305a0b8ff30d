/*
 * Fills the process-wide attack tables. initBitboards derives single-square boards, rays,
 * between-sets and leaper attacks by stepping bits across the board, then initMagics builds the
 * occupancy-indexed tables that bishopAttacks and rookAttacks read. The walks rest on shiftDir,
 * which moves a set one step in a direction and drops what leaves the board. SquareBB has to be
 * filled first, since the walks start from it. The sliding lookups work only once initBitboards
 * has finished, because both attack table pointers are null until then.
 */
#include "board/bitboard.h"

Bitboard SquareBB[64];
// The second index is a Direction; the origin square is not part of its own ray.
Bitboard Rays[64][8];
// Squares strictly between two squares on a shared line; 0 for neighbours, for equal squares and
// for pairs that share no line.
Bitboard Between[64][64];
Bitboard BishopPseudoAttacks[64];
Bitboard RookPseudoAttacks[64];
Bitboard KnightAttacks[64];
Bitboard KingAttacks[64];
Bitboard PawnAttacks[64][2];
Bitboard PawnNeighbours[64];
MagicEntry BishopMagics[64];
MagicEntry RookMagics[64];
Bitboard* BishopAttackTable;
Bitboard* RookAttackTable;

namespace {

// Multipliers found offline for this square numbering; each maps every occupancy subset of
// its mask to a slot without a destructive collision.
constexpr uint64_t BishopMagicNumbers[64] = {
    0x0040010202020020ULL, 0x0800080801080200ULL, 0x00024C0810D00080ULL, 0x0111208244209200ULL,
    0x01A0106010208844ULL, 0x0810000026211008ULL, 0x1030412401180820ULL, 0x0028208200A02020ULL,
    0x0002100222104020ULL, 0x0078200112420300ULL, 0x0040043050024000ULL, 0x0004422044242000ULL,
    0x5220200084040600ULL, 0x10806206010C8110ULL, 0x0802120884041610ULL, 0x8040480808088100ULL,
    0x0002244102023C20ULL, 0x000284040488C410ULL, 0x0040080830400020ULL, 0x8004088100400400ULL,
    0x28C0202018000104ULL, 0x0000104430016804ULL, 0x390C108805000800ULL, 0x108C108864220810ULL,
    0x0001411100020040ULL, 0x007000C202208200ULL, 0x1001011200410800ULL, 0x8009010400060020ULL,
    0x0000202020080080ULL, 0x3004024900080208ULL, 0x8114100D00068C00ULL, 0x0142500480C10804ULL,
    0x0000430000410840ULL, 0x0002184002011001ULL, 0x018041000200A200ULL, 0x0000840005802000ULL,
    0x0894080000220040ULL, 0x0004020004102402ULL, 0x0010048488012408ULL, 0x4210103108218100ULL,
    0x0188480080441001ULL, 0x1000811422015040ULL, 0x0200400608200400ULL, 0x8481000820083280ULL,
    0x4008048486004140ULL, 0x002100A808090510ULL, 0x1002000408220400ULL, 0x0405810888880801ULL,
    0x100442420A300200ULL, 0x00080080B0082104ULL, 0x0000044402400300ULL, 0x0B0C040420882000ULL,
    0x2840082040400100ULL, 0x00080800C10A0008ULL, 0x00000A08080500D4ULL, 0x0000041010014101ULL,
    0x4A49010080844050ULL, 0x05B38205504080A1ULL, 0x0C81042006001002ULL, 0x000202104801060AULL,
    0x000404019C88D000ULL, 0x0008180100201002ULL, 0x8890041800404102ULL, 0x2010200081044908ULL
};

// Each number is tied to the mask relevantMask gives for its square and to the square numbering,
// so changing either calls for new numbers.
constexpr uint64_t RookMagicNumbers[64] = {
    0x8000040020408102ULL, 0x0000100088030204ULL, 0x024100040008A251ULL, 0x3012000904102002ULL,
    0x006A004008201106ULL, 0x092040100A002082ULL, 0x0020804001002011ULL, 0x0044B10480044021ULL,
    0x1042006100840200ULL, 0x1005800200010080ULL, 0x120A00051008E200ULL, 0x0002080011010500ULL,
    0x0412811004880080ULL, 0x0001084010200100ULL, 0x8642400221048100ULL, 0x0130400280092080ULL,
    0x80104082450A0004ULL, 0x0002000401420088ULL, 0x941A001020040400ULL, 0x80C0080005010010ULL,
    0x608C100008008080ULL, 0x0002004820820010ULL, 0x2180500020024000ULL, 0x0180002001D14000ULL,
    0x4208006902000084ULL, 0xA020880204002110ULL, 0x00001020080104C0ULL, 0x0824008008080040ULL,
    0x0010008010800804ULL, 0x0810801000802004ULL, 0x000040010100208CULL, 0x2020804000800020ULL,
    0x0001288200041041ULL, 0x4001000100040200ULL, 0x4A02008080040002ULL, 0x0014040080080080ULL,
    0x1830080080100082ULL, 0x0010804200201200ULL, 0x0903400280200081ULL, 0x0040400080208000ULL,
    0x0002020001009044ULL, 0x0000440002500881ULL, 0x8082080120104004ULL, 0x0008008008040080ULL,
    0x2010008010800800ULL, 0x0010150020010240ULL, 0x0010004000200040ULL, 0x0C61050020800040ULL,
    0x24C1002548830002ULL, 0x3002000801040200ULL, 0x0202808004001200ULL, 0x0002000820060010ULL,
    0x0020801000800800ULL, 0xA200802000100081ULL, 0x80A1002081004000ULL, 0x0208800090400020ULL,
    0x0200020081004824ULL, 0x4200008200082104ULL, 0x0E00020010880441ULL, 0x11800401800A0800ULL,
    0x0100100004200901ULL, 0x0200220040800810ULL, 0x0240044020001008ULL, 0x2280001020400080ULL
};

// North and west lead to higher bits, so they shift left; south and east shift right. A step off
// the a- or h-file would reappear on the opposite edge, so the masks remove those bits before or
// after the shift, while a step past the top or bottom row falls off the word. For example, h8 is
// bit 56; east moves it to bit 55, which is a7, and the 0x7F mask clears it.
Bitboard shiftDir(Bitboard b, int d) {
    switch (d) {
        case EAST: return (b >> 1) & 0x7F7F7F7F7F7F7F7FULL;
        case NORTH_EAST: return (b & 0x00FEFEFEFEFEFEFEULL) << 7;
        case NORTH: return b << 8;
        case NORTH_WEST: return (b & 0xFFFF7F7F7F7F7F7FULL) << 9;
        case WEST: return (b & 0xFF7F7F7F7F7F7F7FULL) << 1;
        case SOUTH_WEST: return (b >> 7) & 0x00FEFEFEFEFEFEFEULL;
        case SOUTH: return b >> 8;
        default: return (b >> 9) & 0x007F7F7F7F7F7F7FULL;
    }
}

// Slow ray walk, used only to fill the magic tables.
Bitboard slidingAttacks(Square s, Bitboard occ, int firstDir) {
    Bitboard result = 0;
    // Straight and diagonal directions alternate, so stepping by 2 from EAST covers the four
    // straight lines and from NORTH_EAST the four diagonals.
    for (int d = firstDir; d < 8; d += 2) {
        Bitboard b = SquareBB[s];
        while ((b = shiftDir(b, d)) != 0) {
            // The blocker's square is added before the walk stops, whatever its colour, so move
            // generation has to mask out its own pieces.
            result |= b;
            if (b & occ) break;
        }
    }
    return result;
}

// The piece's rays without the last square of each: edge squares cannot block anything further.
Bitboard relevantMask(Square s, int firstDir) {
    Bitboard result = 0;
    for (int d = firstDir; d < 8; d += 2) {
        Bitboard b = SquareBB[s];
        Bitboard next;
        // Looks two steps ahead, so a square is kept only if the ray goes on past it. A rook on a1
        // keeps b1 to g1 and a2 to a7: 12 squares, hence 4096 occupancies.
        while ((next = shiftDir(b, d)) != 0 && shiftDir(next, d) != 0) {
            result |= next;
            b = next;
        }
    }
    return result;
}

void initMagics(MagicEntry* magics, const uint64_t* numbers, Bitboard*& table, int firstDir) {
    int32_t total = 0;
    for (Square s = 0; s < 64; s++) {
        magics[s].mask = relevantMask(s, firstDir);
        magics[s].magic = numbers[s];
        magics[s].shift = 64 - popcount(magics[s].mask);
        // Squares take consecutive slices of one shared table, each 2^bits long, so this pass must
        // finish before the table's size is known.
        magics[s].offset = total;
        total += 1 << popcount(magics[s].mask);
    }
    table = new Bitboard[total];
    for (Square s = 0; s < 64; s++) {
        const MagicEntry& m = magics[s];
        int bits = popcount(m.mask);
        for (int index = 0; index < (1 << bits); index++) {
            // Bit j of index selects the j-th mask square counted from the least significant bit.
            Bitboard subset = 0;
            Bitboard rest = m.mask;
            for (int j = 0; rest; j++) {
                // Isolates the lowest set bit. With index 5, binary 101, the mask's lowest and
                // third-lowest squares go into subset.
                Bitboard low = rest & (0 - rest);
                if ((index >> j) & 1) subset |= low;
                rest ^= low;
            }
            // The slot is computed exactly as in bishopAttacks and rookAttacks, so the three must
            // change together. Subsets may share a slot only if their attack sets are equal.
            table[m.offset + ((subset * m.magic) >> m.shift)] = slidingAttacks(s, subset, firstDir);
        }
    }
}

}  // namespace

void initBitboards() {
    for (Square s = 0; s < 64; s++) SquareBB[s] = 0x8000000000000000ULL >> s;

    for (Square s = 0; s < 64; s++) {
        for (Square t = 0; t < 64; t++) Between[s][t] = 0;
        for (int d = 0; d < 8; d++) {
            Bitboard walked = 0;
            Bitboard b = SquareBB[s];
            while ((b = shiftDir(b, d)) != 0) {
                // Stored before b joins walked, so the target itself is left out. Going north from
                // a1, a2 gets nothing, a3 gets a2, and a4 gets a2 and a3.
                Between[s][lsbSquare(b)] = walked;
                walked |= b;
            }
            Rays[s][d] = walked;
        }
    }

    for (Square s = 0; s < 64; s++) {
        BishopPseudoAttacks[s] = Rays[s][NORTH_EAST] | Rays[s][NORTH_WEST] | Rays[s][SOUTH_WEST] | Rays[s][SOUTH_EAST];
        RookPseudoAttacks[s] = Rays[s][EAST] | Rays[s][NORTH] | Rays[s][WEST] | Rays[s][SOUTH];

        Bitboard b = SquareBB[s];
        Bitboard east = shiftDir(b, EAST), west = shiftDir(b, WEST);
        Bitboard east2 = shiftDir(east, EAST), west2 = shiftDir(west, WEST);
        // One file aside pairs with two rows, two files aside with one row. shiftDir has already
        // dropped the file wraps.
        KnightAttacks[s] = ((east | west) << 16) | ((east | west) >> 16) | ((east2 | west2) << 8) |
                           ((east2 | west2) >> 8);
        Bitboard row = east | west | b;
        // The row includes the king's own square so that its shifts cover straight north and
        // south; that square is then removed.
        KingAttacks[s] = (row | (row << 8) | (row >> 8)) & ~b;
        // The colour is the attacker's. Read backwards, the white pawns attacking s stand on
        // PawnAttacks[s][BLACK].
        PawnAttacks[s][WHITE] = shiftDir(b, NORTH_EAST) | shiftDir(b, NORTH_WEST);
        PawnAttacks[s][BLACK] = shiftDir(b, SOUTH_EAST) | shiftDir(b, SOUTH_WEST);
        Bitboard n = east | west;
        PawnNeighbours[s] = n | (n << 8) | (n >> 8);
    }

    initMagics(BishopMagics, BishopMagicNumbers, BishopAttackTable, NORTH_EAST);
    initMagics(RookMagics, RookMagicNumbers, RookAttackTable, EAST);
}
