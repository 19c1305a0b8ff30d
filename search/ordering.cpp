#include "search/ordering.h"

#include <cstdlib>

namespace {

// entry += 32 * delta - entry * decay / 512, with 32-bit products.
inline void adjust(int32_t& entry, int32_t delta, int32_t decay) {
    int32_t product = wrap32(static_cast<int64_t>(entry) * decay);
    entry = wrap32(static_cast<int64_t>(entry) + 32 * static_cast<int64_t>(delta) - product / 512);
}

}  // namespace

void UpdateHistories(Engine& e, const Move* quiets, int count, int ply, int bonus) {
    // Only nodes at ply 3 and deeper train the tables.
    if (ply <= 2 || count <= 0) return;
    const Move best = quiets[count - 1];
    ContinuationRows rows = continuationRows(e, ply);
    int32_t b = bonus;
    for (int i = 0; i < count; i++) {
        const Move m = quiets[i];
        const int32_t delta = m == best ? b : -b;
        // Capped after the first move takes its delta: only later moves feel the cap.
        if (b > 400) b = 400;
        const int32_t magnitude = std::abs(delta);
        const int piece = pieceOf(m), to = toSquare(m);
        adjust(e.history[colorOf(piece)][fromSquare(m)][to], delta, magnitude);
        if (rows.counter) adjust(rows.counter[piece][to], delta, magnitude);
        if (rows.followup) adjust(rows.followup[piece][to], delta, b);
    }
}
