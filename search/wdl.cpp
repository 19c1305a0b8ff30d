#include "search/wdl.h"

#include <algorithm>
#include <cmath>

#include "board/position.h"

namespace {

// Fitted to Vexa's own games; refit with `node tools/wdlfit.mjs fit tools/wdl-summary.txt`
// and copy its coefficients here (lowest power first).
constexpr double WDL_A[4] = {949.751, -2927.743, 3194.147, -1124.391};
constexpr double WDL_B[4] = {469.963, -1449.594, 1741.708, -636.119};
constexpr int WDL_SCORE_CLAMP = 2000;
constexpr int WDL_MATERIAL_MIN = 17;
constexpr int WDL_MATERIAL_MAX = 78;
constexpr double WDL_MATERIAL_NORM = 58.0;

double cubic(const double (&c)[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; }

}  // namespace

WdlChances WdlFromScore(int score, int material) {
    const double x = std::clamp(material, WDL_MATERIAL_MIN, WDL_MATERIAL_MAX) / WDL_MATERIAL_NORM;
    const double s = std::clamp(score, -WDL_SCORE_CLAMP, WDL_SCORE_CLAMP);
    const double a = cubic(WDL_A, x);
    const double b = std::max(cubic(WDL_B, x), 1.0);
    int32_t win = static_cast<int32_t>(std::lround(1000.0 / (1.0 + std::exp((a - s) / b))));
    int32_t loss = static_cast<int32_t>(std::lround(1000.0 / (1.0 + std::exp((a + s) / b))));
    // Rounding may push the two past 1000; the larger gives it back, so the draw is never negative.
    const int32_t excess = win + loss - 1000;
    if (excess > 0) (win >= loss ? win : loss) -= excess;
    return {win, 1000 - win - loss, loss};
}

int WdlMaterial(const Position& pos) {
    auto both = [&pos](int type) { return popcount(pos.pieces[type]) + popcount(pos.pieces[type + 1]); };
    return both(PAWN) + 3 * (both(KNIGHT) + both(BISHOP)) + 5 * both(ROOK) + 9 * both(QUEEN);
}
