#include "search/level.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <random>

#include "search/score.h"

namespace {

// The levels between these points are interpolated: nodes geometrically, the rest linearly.
// Tuned in games against an external scale; see the guide's table.
struct LevelPoint {
    int32_t elo;
    double nodes;
    int32_t noise;
    int32_t maxLoss;
};

constexpr LevelPoint LEVEL_POINTS[] = {
    {1350, 8300, 60, 160},
    {1400, 11000, 52, 145},
    {1550, 19700, 40, 120},
    {1700, 38000, 28, 90},
    {1850, 89000, 18, 70},
    {2000, 330000, 10, 45},
    {2200, 8000000, 0, 0},
};

constexpr int32_t LEVEL_LINES = 4;
// Scores past this are a won or lost game to a level, however far.
constexpr int32_t LEVEL_SCORE_CAP = 1500;

uint64_t nextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform in (0, 1).
double openUnit(uint64_t& state) { return (static_cast<double>(nextRandom(state) >> 11) + 0.5) / 9007199254740992.0; }

}  // namespace

LevelPlay LevelFor(int32_t elo) {
    elo = std::clamp(elo, ELO_MIN, ELO_MAX);
    const int last = static_cast<int>(std::size(LEVEL_POINTS)) - 1;
    int i = 0;
    while (i < last - 1 && elo > LEVEL_POINTS[i + 1].elo) i++;
    const LevelPoint& a = LEVEL_POINTS[i];
    const LevelPoint& b = LEVEL_POINTS[i + 1];
    const double t = static_cast<double>(elo - a.elo) / (b.elo - a.elo);
    LevelPlay play;
    play.nodes = static_cast<uint32_t>(std::lround(a.nodes * std::pow(b.nodes / a.nodes, t)));
    play.lines = LEVEL_LINES;
    play.noise = static_cast<int32_t>(std::lround(a.noise + (b.noise - a.noise) * t));
    play.maxLoss = static_cast<int32_t>(std::lround(a.maxLoss + (b.maxLoss - a.maxLoss) * t));
    return play;
}

int ChooseLevelLine(const int32_t* scores, int count, const LevelPlay& play, uint64_t& state) {
    int best = 0;
    for (int i = 1; i < count; i++)
        if (scores[i] > scores[best]) best = i;
    if (scores[best] >= SCORE_MATE_REPORT || play.noise <= 0) return best;
    const int top = std::clamp(scores[best], -LEVEL_SCORE_CAP, LEVEL_SCORE_CAP);
    int chosen = best;
    double chosenValue = -1e300;
    for (int i = 0; i < count; i++) {
        const int score = std::clamp(scores[i], -LEVEL_SCORE_CAP, LEVEL_SCORE_CAP);
        // Every line draws its noise, so one choice takes as many draws whatever is left out.
        const double gumbel = -std::log(-std::log(openUnit(state)));
        if (top - score > play.maxLoss) continue;
        const double value = score + play.noise * gumbel;
        if (value > chosenValue) {
            chosenValue = value;
            chosen = i;
        }
    }
    return chosen;
}

uint64_t LevelSeed(uint64_t seed) {
    if (seed != 0) return seed;
    // The clock as well, where the system's source may repeat itself.
    std::random_device device;
    const uint64_t ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return ((static_cast<uint64_t>(device()) << 32) ^ device() ^ ticks) | 1;
}
