// The process and the machine it runs on, one function per question, each system in
// process.cpp.
#pragma once

// How many CPUs this process may run on: the affinity it was started with (taskset, start
// /affinity, a job's limits), not every core of the machine. At least 1.
int UsableCpuCount();
