// The command loop and the handlers of the protocol's commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Engine;

using Tokens = std::vector<std::string>;

// Undo entries kept free after a position command; the search adds at most MAX_PLY (128).
constexpr int SEARCH_UNDO_RESERVE = 200;
// What a long game is cut back to once it reaches the reserve; far more than repetition
// detection can use, since it stops at the last capture or pawn move.
constexpr int GAME_UNDO_KEEP = 512;

// Prints the banner, allocates the default table and runs commands until quit or the end of
// input, which end the process with status 0. Returns 1 only when the table cannot be had.
int CommandLoop(Engine& engine);

void UciCommand();
void NewGameCommand(Engine& engine);
void PositionCommand(Engine& engine, const Tokens& tokens);
// Takes the whole line: a SyzygyPath value is the rest of it after "value", blanks and all.
void SetOptionCommand(Engine& engine, const std::string& line);
void GoCommand(Engine& engine, const Tokens& tokens);
void IsReadyCommand(Engine& engine);
// The move the engine pondered on was played: the search goes on under its clock from now.
void PonderHitCommand(Engine& engine);

// Stops a running or pending search and returns once its "bestmove" line is out; returns at
// once when no search runs.
void StopSearch(Engine& engine);
