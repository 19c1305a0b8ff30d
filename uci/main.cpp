// The program entry: the process-wide tables, the one Engine, then the command loop.
#include <memory>

#include "board/bitboard.h"
#include "board/console.h"
#include "board/position.h"
#include "eval/params.h"
#include "search/engine.h"
#include "uci/commands.h"

int main() {
    PrepareConsole();
    initBitboards();
    initKeys();
    InitParams();
    auto engine = std::make_unique<Engine>();
    setStartPosition(engine->position);
    engine->syzygyProbeDepth = 1;
    return CommandLoop(*engine);
}
