// The bench: a fixed set of positions searched to a fixed depth on one thread with a 16 MiB
// table, each from cleared tables. Its node total is the search's signature: it changes
// exactly when the search's behaviour changes. `vexa bench` and vexa-bench both run it.
#pragma once

#include "search/engine.h"

constexpr int BENCH_DEFAULT_DEPTH = 13;
constexpr int BENCH_MAX_DEPTH = MAX_PLY - 1;

// Prints a line per position and, last, "N nodes M nps"; returns the exit status. The
// process-wide tables must be built first.
int RunBench(int depth);
