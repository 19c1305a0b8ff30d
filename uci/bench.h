// The bench: a fixed set of positions searched to a fixed depth on one thread with a 16 MiB
// table, each from cleared tables. Its node total is the search's signature: it changes
// exactly when the search's behaviour changes. `vexa bench` and vexa-bench both run it.
#pragma once

#include <string>

#include "search/engine.h"

constexpr int BENCH_DEFAULT_DEPTH = 13;
constexpr int BENCH_MAX_DEPTH = MAX_PLY - 1;

// Reads a depth given on the command line: digits only, 1 to BENCH_MAX_DEPTH.
bool ReadBenchDepth(const std::string& text, int& depth);

// Prints a line per position and, last, "N nodes M nps"; returns the exit status. The
// process-wide tables must be built first.
int RunBench(int depth);
