// The search threads: the job loop every searcher runs, and the main search's workers.
#pragma once

#include <cstdint>

struct Engine;

void WorkerLoop(Engine& e);
void SetWorkerCount(Engine& main, uint32_t n);
void StopWorkerThreads(Engine& main);
void StartWorkers(Engine& main);
// Stopping the workers in two halves: the stop flags, which return at once, and the wait
// until every worker has left its search.
void SignalWorkersToStop(Engine& main);
void WaitForWorkers(Engine& main);
