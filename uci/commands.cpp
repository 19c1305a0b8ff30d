#include "uci/commands.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "platform/console.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "platform/process.h"
#include "search/engine.h"
#include "search/iterate.h"
#include "search/tt.h"
#include "search/workers.h"
#include "tuner/tuner.h"
#include "uci/options.h"
#include "uci/timecontrol.h"
#include "uci/tokens.h"
#include "uci/version.h"

namespace {

// Ends the process without waiting for or tearing down the search threads. Every line
// written so far has been flushed, one being written is finished, and nothing more is
// written, though the search threads run on for a moment.
[[noreturn]] void quitNow() {
    CloseOutput();
    EndProcess(0);
}

// Whether the last go, past any ponderhit, searches until it is told to stop: an analysis, or
// a mate search without a clock; read at the end of input. A pondering search is endless until
// its ponderhit as well.
bool lastGoEndless = false;

// How long a search that ends by itself may go on after the end of input. Tests build one
// engine with a shorter grace (tests/CMakeLists.txt); the programs keep this one.
#ifndef VEXA_END_OF_INPUT_GRACE_MS
#define VEXA_END_OF_INPUT_GRACE_MS 60000
#endif
constexpr int END_OF_INPUT_GRACE_MS = VEXA_END_OF_INPUT_GRACE_MS;

// Each game at a level draws its own seed, so that two games differ. Tests build one engine
// whose every game starts from the same seed, to see a game played twice.
#ifndef VEXA_FIXED_LEVEL_SEED
#define VEXA_FIXED_LEVEL_SEED 0
#endif
void seedLevel(Engine& e) { e.levelState = LevelSeed(VEXA_FIXED_LEVEL_SEED); }

// The end of input means the interface is gone, but what it asked for is still answered: a
// search that ends by itself is waited for, for at most the grace, so that a limit it never
// reaches (depth 200, days on the clock) cannot keep a core busy for good; an endless one is
// stopped at once. Either prints its best move before the program ends as quit does. A search
// whose output no longer reaches anyone ends the process at its next line (console.h).
[[noreturn]] void endOfInput(Engine& e) {
    if (!lastGoEndless && !e.ponder.awaitsHit()) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(END_OF_INPUT_GRACE_MS);
        while (e.jobDepth.load() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Returns at once for a search that has ended.
    StopSearch(e);
    quitNow();
}

// A FEN is first read into this scratch position, so that a rejected one leaves the game
// as it was. It carries a pawn cache too, so it is made once and kept.
Position& scratchPosition() {
    static std::unique_ptr<Position> scratch = std::make_unique<Position>();
    return *scratch;
}

// Makes the game's moves, stopping at the first text that names no legal move.
void makeGameMoves(Position& pos, const Tokens& tokens, size_t first) {
    for (size_t i = first; i < tokens.size(); i++) {
        // A very long game gives up the undo entries that repetition can no longer reach,
        // so that the search always finds room on the stack.
        if (pos.undoCount >= UNDO_CAPACITY - SEARCH_UNDO_RESERVE) compactUndoStack(pos, GAME_UNDO_KEEP);
        Move m = parseMove(tokens[i], pos);
        if (m == MOVE_NONE || !makeMove(pos, m)) {
            WriteLine("info string illegal move " + tokens[i]);
            return;
        }
    }
}

// The commands that change what a search reads first wait for a running one to report.
void goLine(Engine& e, const std::string& line) {
    StopSearch(e);
    GoCommand(e, splitTokens(line, COMMAND_BLANKS));
}
void positionLine(Engine& e, const std::string& line) {
    StopSearch(e);
    PositionCommand(e, splitTokens(line, COMMAND_BLANKS));
}
void setOptionLine(Engine& e, const std::string& line) {
    StopSearch(e);
    SetOptionCommand(e, line);
}
void isReadyLine(Engine& e, const std::string&) { IsReadyCommand(e); }
void ponderHitLine(Engine& e, const std::string&) { PonderHitCommand(e); }
// A stop sent right after go could reach the search before it starts and be wiped by its
// start, so stop too keeps asking until the search has reported.
void stopLine(Engine& e, const std::string&) { StopSearch(e); }
void quitLine(Engine&, const std::string&) { quitNow(); }
void newGameLine(Engine& e, const std::string&) {
    StopSearch(e);
    NewGameCommand(e);
}
void uciLine(Engine&, const std::string&) { UciCommand(); }
void tuneLine(Engine& e, const std::string&) {
    StopSearch(e);
    Tune();
}

struct Command {
    const char* word;
    void (*run)(Engine& engine, const std::string& line);
};

// Tested in order; a line runs the first command its text begins with, so "ucinewgame"
// must come before "uci".
const Command Commands[] = {
    {"go", goLine},
    {"position", positionLine},
    {"setoption", setOptionLine},
    {"isready", isReadyLine},
    {"ponderhit", ponderHitLine},
    {"stop", stopLine},
    {"quit", quitLine},
    {"ucinewgame", newGameLine},
    {"uci", uciLine},
    {"tune", tuneLine},
};

}  // namespace

int CommandLoop(Engine& engine) {
    WriteLine(std::string("Vexa ") + VEXA_VERSION + " by Tarnwick");
    seedLevel(engine);
    if (!AllocateTT(int64_t{HASH_DEFAULT_MIB} * TT_ENTRIES_PER_MIB)) {
        WriteLine(TT_FAILURE);
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        // Interfaces on Windows end lines with a carriage return as well.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (const Command& command : Commands) {
            if (line.starts_with(command.word)) {
                command.run(engine, line);
                break;
            }
        }
    }
    endOfInput(engine);
}

void StopSearch(Engine& engine) {
    // A search that was posted but has not started yet writes its flags afresh when it does,
    // which would swallow a single stop; so the bits are set again until the job is over.
    // The search thread clears jobDepth only after its "bestmove" line.
    for (;;) {
        for (auto& worker : engine.workers) {
            worker->workerStop.store(1);
            worker->setFlag(STOP_DECIDED);
        }
        AskStop(engine);
        if (engine.jobDepth.load() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> lock(engine.searchLock);
}

void IsReadyCommand(Engine& engine) {
    StopSearch(engine);
    std::lock_guard<std::mutex> lock(engine.searchLock);
    WriteLine("readyok");
}

void UciCommand() {
    WriteLine("id name " + IdentificationName());
    WriteLine("id author Tarnwick");
    for (const OptionDefinition& option : OptionTable()) WriteLine(OptionLine(option));
    WriteLine("uciok");
}

void NewGameCommand(Engine& engine) {
    setStartPosition(engine.position, EngineSettings.chess960);
    ClearTT(static_cast<int>(engine.workers.size()) + 1);
    ResetForNewGame(engine);
    seedLevel(engine);
}

void PositionCommand(Engine& engine, const Tokens& tokens) {
    if (tokens.size() < 2) {
        WriteLine("Fatal error: invalid parameters for position command");
        return;
    }
    size_t movesAt = tokens.size();
    if (tokens[1] == "fen") {
        std::string fen;
        size_t i = 2;
        for (; i < tokens.size() && tokens[i] != "moves"; i++) {
            if (i > 2) fen += ' ';
            fen += tokens[i];
        }
        movesAt = i;
        // Reading is deterministic: a text the scratch position takes, the game's takes too.
        if (!setFromFen(scratchPosition(), fen, EngineSettings.chess960)) return;
        setFromFen(engine.position, fen, EngineSettings.chess960);
    } else if (tokens[1] == "startpos") {
        setStartPosition(engine.position, EngineSettings.chess960);
        for (size_t i = 2; i < tokens.size(); i++) {
            if (tokens[i] == "moves") {
                movesAt = i;
                break;
            }
        }
    } else {
        return;
    }
    makeGameMoves(engine.position, tokens, movesAt + 1);
}

void SetOptionCommand(Engine& engine, const std::string& line) {
    const Tokens tokens = splitTokens(line, COMMAND_BLANKS);
    // The name runs from after "name" up to "value"; names such as "Move Overhead" hold blanks.
    size_t valueAt = 3;
    while (valueAt < tokens.size() && tokens[valueAt] != "value") valueAt++;
    if (tokens.size() < 3 || tokens[1] != "name" || (valueAt < tokens.size() && valueAt + 1 == tokens.size())) {
        WriteLine("Fatal error: invalid parameters for setoption command");
        return;
    }
    std::string name = tokens[2];
    for (size_t i = 3; i < valueAt; i++) name += " " + tokens[i];
    const OptionDefinition* option = FindOption(name);
    const bool hasValue = valueAt < tokens.size();
    if (option == nullptr) {
        if (!hasValue) WriteLine("Fatal error: invalid parameters for setoption command");
        else WriteLine("Unknown option " + name);
        return;
    }
    if (!hasValue && option->kind != OptionKind::BUTTON) {
        WriteLine("Fatal error: invalid parameters for setoption command");
        return;
    }
    SetOption(engine, *option, hasValue ? tokens[valueAt + 1] : "", hasValue ? restAfterToken(line, valueAt) : "");
}

void GoCommand(Engine& engine, const Tokens& tokens) {
    TimeControl limits;
    if (!FillTimeControl(limits, tokens, engine.position.sideToMove == WHITE,
                         static_cast<uint32_t>(EngineSettings.moveOverhead))) {
        WriteLine("Fatal error: invalid parameters for go command");
        return;
    }
    // The root moves to search, in the notation of the position command; none legal: all.
    for (const std::string& text : limits.searchMoveTexts) {
        const Move m = parseMove(text, engine.position);
        if (m == MOVE_NONE) {
            WriteLine("info string searchmoves leaves out illegal move " + text);
            continue;
        }
        const Move* begin = limits.searchMoves;
        const Move* end = begin + limits.searchMoveCount;
        if (std::find(begin, end, m) == end) limits.searchMoves[limits.searchMoveCount++] = m;
    }
    engine.ponder.start(limits.ponder);
    AgeTT();
    lastGoEndless = limits.infinite || limits.untimed;
    engine.isMain = 1;
    if (!engine.searchThread.joinable()) {
        try {
            engine.searchThread = std::thread(WorkerLoop, std::ref(engine));
        } catch (const std::system_error&) {
            WriteLine("Fatal error: unable to start the search thread");
            EndProcess(1);
        }
    }
    {
        std::lock_guard<std::mutex> lock(engine.workerLock);
        engine.limits = limits;  // the search keeps the limits; the clock words stay here
        engine.jobAlpha = -SCORE_INF;
        engine.jobBeta = SCORE_INF;
        engine.jobDepth.store(1);
    }
    engine.workerSignal.notify_one();
}

void PonderHitCommand(Engine& engine) { engine.ponder.hit(NowMs()); }
