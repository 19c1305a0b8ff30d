// vexa-bench [DEPTH]: the bench of `vexa bench`, in a developer program of its own.
#include <cstdio>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/params.h"
#include "uci/bench.h"

int main(int argc, char** argv) {
    int depth = BENCH_DEFAULT_DEPTH;
    if (argc > 2 || (argc == 2 && !ReadBenchDepth(argv[1], depth))) {
        std::printf("usage: vexa-bench [DEPTH], DEPTH from 1 to %d\n", BENCH_MAX_DEPTH);
        return 2;
    }
    initBitboards();
    initKeys();
    InitParams();
    return RunBench(depth);
}
