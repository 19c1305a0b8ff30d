/*
 * Arithmetic on weights works half by half, so both halves can be summed together and blended by
 * phase only once.
 */
#pragma once

#include <cstdint>

// A middle-game and an end-game weight, fetched together.
struct ScorePair {
    // pairOf copies these bytes into vector lanes 0 and 1, so mid must stay first with end right
    // after it.
    int32_t mid;
    int32_t end;
};

inline ScorePair& operator+=(ScorePair& a, ScorePair b) {
    a.mid += b.mid;
    a.end += b.end;
    return a;
}

inline ScorePair& operator-=(ScorePair& a, ScorePair b) {
    a.mid -= b.mid;
    a.end -= b.end;
    return a;
}

inline ScorePair operator*(int n, ScorePair b) { return ScorePair{n * b.mid, n * b.end}; }

inline bool operator==(ScorePair a, ScorePair b) { return a.mid == b.mid && a.end == b.end; }
