// vexa-eval [FEN]: the static evaluation of a position, term by term.
#include <memory>
#include <string>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "platform/console.h"
#include "tools/format.h"
#include "uci/arguments.h"

namespace {

ProgramDescription evalProgram() {
    ProgramDescription program;
    program.name = VEXA_TOOL_NAME;
    program.about = std::string(VEXA_TOOL_NAME) +
                    ": the static evaluation of a position, term by term for each side, then the\n"
                    "phase and the score, from White's view and from the side to move's.\n";
    // A FEN contains spaces, so it is declared as a run of words and needs no quotes in the shell.
    program.forms = {CommandForm{
        "", "", {WordsArgument("FEN", "the position, in as many words as it has (default: the start position)")}}};
    return program;
}

}  // namespace

int main(int argc, char** argv) {
    const ProgramDescription program = evalProgram();
    const CommandLine given = ParseCommandLine(program, argc, argv);
    if (const int status = AnswerCommandLine(program, given); status != COMMAND_LINE_RUNS) return status;
    // This set-up comes before the FEN is read and evaluated, and is skipped when the command line
    // was already answered.
    initBitboards();
    initKeys();
    InitParams();

    const std::string fen = given.text("FEN", START_FEN);
    // A Position holds its own pawn cache of several megabytes, so it lives on the heap, not the
    // stack.
    auto pos = std::make_unique<Position>();
    if (!setFromFen(*pos, fen)) return 1;

    AttackMap attacks;
    EvalTrace trace;
    // The score is from the side to move's view, while the trace keeps White's and Black's terms
    // apart for the table.
    const int score = EvaluateTraced(*pos, attacks, pos->pawnTable, trace);

    // Each side's terms in its own view; the last columns are white minus black.
    WriteText(Formatted("%-24s %14s %14s %14s\n", "Term", "White", "Black", "Total"));
    // Each mid and end pair takes 7 + 1 + 6 = 14 characters, the width of the headings above it.
    WriteText(Formatted("%-24s %7s %6s %7s %6s %7s %6s\n", "", "mid", "end", "mid", "end", "mid", "end"));
    for (int t = 0; t < TERM_COUNT; t++) {
        const ScorePair w = trace.terms[t][WHITE], b = trace.terms[t][BLACK];
        WriteText(Formatted("%-24s %7d %6d %7d %6d %7d %6d\n", EvalTermNames[t], w.mid, w.end, b.mid, b.end,
                            w.mid - b.mid, w.end - b.end));
    }
    WriteText(Formatted("%-24s %44d %6d\n", "Sum (white's view)", trace.total.mid, trace.total.end));
    // The two weights add up to 64: a phase of 48 prints 48/64 and 16/64.
    WriteText(Formatted("Phase: %d (middle game weighs %d/64, end game %d/64)\n", trace.phase, trace.phase,
                        64 - trace.phase));
    // With Black to move the sign flips: a score of 35 prints as -35 here and 35 below.
    WriteText(Formatted("White's view: %d\n", pos->sideToMove == WHITE ? score : -score));
    WriteText(Formatted("Evaluation: %d\n", score));
    return 0;
}
