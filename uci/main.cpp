// The program entry: the command line, the process-wide tables, the one Engine, then the
// command loop. Without arguments the program goes straight to the loop.
#include <cstdio>
#include <memory>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/params.h"
#include "platform/console.h"
#include "platform/process.h"
#include "search/engine.h"
#include "search/tablebase.h"
#include "uci/arguments.h"
#include "uci/bench.h"
#include "uci/commands.h"

int main(int argc, char** argv) {
    const ProgramArguments arguments = ParseArguments(argc, argv);
    switch (arguments.action) {
    case ProgramAction::Help:
        WriteText(HelpText());
        return 0;
    case ProgramAction::Version:
        WriteText(VersionText());
        return 0;
    case ProgramAction::Refuse:
        // The one message on standard error: whoever typed the command reads it there.
        std::fputs(RefusalText(arguments).c_str(), stderr);
        return 2;
    case ProgramAction::Bench:
    case ProgramAction::PlayUci:
        break;
    }
    // The temporary folder a SyzygyPath with damaged files needs goes with the process.
    SetEndCleanup(ReleaseTablebases);
    PrepareConsole();
    initBitboards();
    initKeys();
    InitParams();
    if (arguments.action == ProgramAction::Bench) return RunBench(arguments.benchDepth);
    auto engine = std::make_unique<Engine>();
    setStartPosition(engine->position);
    return CommandLoop(*engine);
}
