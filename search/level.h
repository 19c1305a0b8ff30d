// Playing below full strength (UCI_LimitStrength, UCI_Elo): how far a level searches and how
// it chooses among its root lines.
#pragma once

#include <cstdint>

#include "board/move.h"

constexpr int32_t ELO_MIN = 1350;
constexpr int32_t ELO_MAX = 2200;
constexpr int32_t ELO_DEFAULT = 1350;
constexpr bool LIMIT_STRENGTH_DEFAULT = false;

// What one level does: it searches `nodes` nodes (after its first iteration), keeps `lines`
// root lines, and chooses among those within `maxLoss` centipawns of the best one after
// adding noise of scale `noise` centipawns to each line's score.
struct LevelPlay {
    uint32_t nodes;
    int32_t lines;
    int32_t noise;
    int32_t maxLoss;
};

LevelPlay LevelFor(int32_t elo);

// The level's choice among `count` lines by their scores (side to move's view): a mate is
// played as it stands; otherwise each candidate's score gets Gumbel noise, so that a line is
// chosen with odds that fall off by e per `noise` centipawns below the best. `state` is the
// level's random state. Returns the index of the line chosen.
int ChooseLevelLine(const int32_t* scores, int count, const LevelPlay& play, uint64_t& state);

// A new random state from `seed`; 0 draws one from the system.
uint64_t LevelSeed(uint64_t seed);
