// The search threads: the job loop every searcher runs, and the main search's workers.

#include "search/workers.h"

#include <algorithm>

#include "search/engine.h"
#include "search/iterate.h"

void WorkerLoop(Engine& e) {
    while (!e.workerQuit.load(std::memory_order_relaxed)) {
        // 1. Wait for a job and take it.
        SearchLimits job;
        int depth, alpha, beta;
        {
            std::unique_lock<std::mutex> lock(e.workerLock);
            e.workerSignal.wait(lock, [&e] { return e.jobDepth.load(std::memory_order_relaxed) > 0; });
            if (e.workerQuit.load(std::memory_order_relaxed)) return;
            alpha = e.jobAlpha;
            beta = e.jobBeta;
            depth = e.jobDepth.load(std::memory_order_relaxed);
            job = e.limits;
        }
        // 2. Search.
        IterativeDeepening(e, job, depth, alpha, beta);
        // 3. Done: publishes the finished search to WaitForWorkers.
        e.jobDepth.store(0, std::memory_order_release);
    }
}

void StopWorkerThreads(Engine& main) {
    for (uint32_t i = 0; i < main.workerThreads.size(); i++) {
        std::thread& t = main.workerThreads[i];
        if (!t.joinable()) continue;
        Engine& w = *main.workers[i];
        w.workerQuit.store(1, std::memory_order_relaxed);
        w.workerStop.store(1, std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> lock(w.workerLock);
            w.jobDepth.store(1, std::memory_order_relaxed);
        }
        w.workerSignal.notify_one();
        t.join();
    }
}

void SetWorkerCount(Engine& main, uint32_t n) {
    if (n == main.workerCount) return;
    StopWorkerThreads(main);
    main.workerCount = n;
    main.workerThreads = std::vector<std::thread>(n);
    // The old workers go before the new ones are built, so memory never holds both sets.
    main.workers.clear();
    main.workers.reserve(n);
    for (uint32_t i = 0; i < n; i++) main.workers.push_back(std::make_unique<Engine>());
    for (uint32_t i = 0; i < n; i++) {
        Engine* w = main.workers[i].get();
        main.workerThreads[i] = std::thread([w] { WorkerLoop(*w); });
    }
}

void StartWorkers(Engine& main) {
    for (auto& wp : main.workers) {
        Engine& w = *wp;
        {
            std::lock_guard<std::mutex> lock(w.workerLock);
            w.nodes.store(0, std::memory_order_relaxed);
            w.tbHits.store(0, std::memory_order_relaxed);
            w.nodesCollected = 0;
            w.tbHitsCollected = 0;
            w.selDepth = 0;
            // The worker keeps its own pawn cache: copying 11 MiB per worker and search would
            // cost more than the cache saves in a short search.
            copyPositionState(w.position, main.position);
            std::copy(main.rootMoves, main.rootMoves + main.rootMoveCount, w.rootMoves);
            w.rootMoveCount = main.rootMoveCount;
            w.rootNarrowed = main.rootNarrowed;
            w.limits = main.limits;
            w.startTime = main.startTime;
            w.flags.store(main.flags.load(std::memory_order_relaxed), std::memory_order_relaxed);
            w.workerStop.store(0, std::memory_order_relaxed);
            w.jobAlpha = -SCORE_INF;
            w.jobBeta = SCORE_INF;
            w.jobDepth.store(1, std::memory_order_relaxed);
        }
        w.workerSignal.notify_one();
    }
}

void SignalWorkersToStop(Engine& main) {
    for (auto& w : main.workers) {
        w->workerStop.store(1, std::memory_order_relaxed);
        w->setFlag(STOP_DECIDED);
    }
}

void WaitForWorkers(Engine& main) {
    // Workers unwind within a few microseconds of running; a sleep here would cost every move a
    // whole timer tick, which is 15.6 ms on a default Windows.
    for (auto& w : main.workers)
        while (w->jobDepth.load(std::memory_order_acquire) != 0) std::this_thread::yield();
}
