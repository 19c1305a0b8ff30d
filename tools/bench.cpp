// vexa-bench [DEPTH]: the bench of `vexa bench`, in a developer program of its own.
#include <string>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/params.h"
#include "uci/arguments.h"
#include "uci/bench.h"

namespace {

ProgramDescription benchProgram() {
    ProgramDescription program;
    program.name = VEXA_TOOL_NAME;
    program.about = std::string(VEXA_TOOL_NAME) +
                    ": the bench of `vexa bench`. A fixed set of positions is searched to a fixed\n"
                    "depth on one thread; the node total is the search's signature, and the last line\n"
                    "gives it with the speed: N nodes M nps.\n";
    // The default in this text is only shown to the user; main passes the same constant to
    // given.integer as the real fallback, so the two must stay in step.
    program.forms = {CommandForm{"", "",
                                 {PositionalArgument("DEPTH", "the depth of every search (default " +
                                                                  std::to_string(BENCH_DEFAULT_DEPTH) + ", 1 to " +
                                                                  std::to_string(BENCH_MAX_DEPTH) + ")")
                                      .integer(1, BENCH_MAX_DEPTH)}}};
    return program;
}

}  // namespace

int main(int argc, char** argv) {
    const ProgramDescription program = benchProgram();
    const CommandLine given = ParseCommandLine(program, argc, argv);
    // Any status but COMMAND_LINE_RUNS becomes the exit code here, before the tables are set up or
    // a search starts.
    if (const int status = AnswerCommandLine(program, given); status != COMMAND_LINE_RUNS) return status;
    initBitboards();
    initKeys();
    InitParams();
    // Without DEPTH the fallback is BENCH_DEFAULT_DEPTH. The cast to int relies on the range
    // declared above, 1 to BENCH_MAX_DEPTH.
    return RunBench(static_cast<int>(given.integer("DEPTH", BENCH_DEFAULT_DEPTH)));
}
