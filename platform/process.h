// The process and the machine it runs on, each system in process.cpp.
#pragma once

// How many CPUs this process may run on: the affinity it was started with (taskset, start
// /affinity, a job's limits), not every core of the machine. At least 1.
int UsableCpuCount();

// Has `cleanup` run once before the process ends: by EndProcess (quit, the end of input, an
// output nobody reads any more: see console.h), and when the system asks the process to end:
// SIGTERM, SIGINT or SIGHUP on Linux; on Windows the console closing, Ctrl-C, Ctrl-Break,
// log-off or shutdown. It must not print. Called once at start-up, before any other thread
// exists.
void SetEndCleanup(void (*cleanup)());
// Runs the cleanup if it has not run yet; every caller returns only once it has.
void RunEndCleanup();
// Ends the process at once with `status`, after the cleanup, without tearing anything else
// down or waiting for other threads.
[[noreturn]] void EndProcess(int status);
