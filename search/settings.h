// The values of the engine's options, in one object for the whole process, and the defaults and
// ranges the option table announces. The front end's handlers and the search read the object;
// only setoption writes it, and only while no search runs (it waits for a running one to
// report), so every reader sees plain fields.
#pragma once

#include <cstdint>

#include "search/level.h"

// Hash, in MiB; its largest size depends on the build (HASH_MAX_MIB, search/largepages.h).
constexpr int32_t HASH_DEFAULT_MIB = 128;
constexpr int32_t HASH_MIN_MIB = 1;
constexpr int32_t THREADS_DEFAULT = 1;
constexpr int32_t THREADS_MIN = 1;
constexpr int32_t THREADS_MAX = 128;
constexpr int32_t SYZYGY_PROBE_DEPTH_DEFAULT = 1;
constexpr int32_t SYZYGY_PROBE_DEPTH_MIN = 1;
constexpr int32_t SYZYGY_PROBE_DEPTH_MAX = 128;
constexpr int32_t MULTIPV_DEFAULT = 1;
constexpr int32_t MULTIPV_MIN = 1;
constexpr int32_t MULTIPV_MAX = 256;
constexpr bool PONDER_DEFAULT = false;
// The reserve the time limits keep for the interface's own delays, in milliseconds.
constexpr int32_t MOVE_OVERHEAD_DEFAULT = 100;
constexpr int32_t MOVE_OVERHEAD_MIN = 0;
constexpr int32_t MOVE_OVERHEAD_MAX = 5000;
constexpr bool CHESS960_DEFAULT = false;
constexpr bool SHOW_WDL_DEFAULT = false;

// The options whose value is kept; Hash, Threads and SyzygyPath live in what they set up (the
// table, the workers, the tablebases).
struct Settings {
    // The least remaining depth at which the main search probes a position with as many pieces
    // as the largest table; announced as 1..128 but stored as given.
    int32_t syzygyProbeDepth = SYZYGY_PROBE_DEPTH_DEFAULT;
    // How many best lines each iteration finds and prints.
    int32_t multiPv = MULTIPV_DEFAULT;
    // Whether the best-move line names the reply to ponder on.
    bool ponder = PONDER_DEFAULT;
    int32_t moveOverhead = MOVE_OVERHEAD_DEFAULT;
    // UCI_Chess960: how the next position is read and how its castling is written.
    bool chess960 = CHESS960_DEFAULT;
    // UCI_ShowWDL: whether each iteration's line carries its win/draw/loss chances.
    bool showWdl = SHOW_WDL_DEFAULT;
    // UCI_LimitStrength and UCI_Elo: whether the searches on the clock play at a level, and which.
    bool limitStrength = LIMIT_STRENGTH_DEFAULT;
    int32_t elo = ELO_DEFAULT;
};

extern Settings EngineSettings;
