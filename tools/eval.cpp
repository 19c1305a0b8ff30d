// vexa-eval [FEN]: the static evaluation of a position, term by term.
#include <cstdio>
#include <memory>
#include <string>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/params.h"

int main(int argc, char** argv) {
    initBitboards();
    initKeys();
    InitParams();

    std::string fen = START_FEN;
    if (argc > 1) {
        fen = argv[1];
        // A FEN contains blanks, so without quotes the shell passes it as several arguments;
        // joining them with single blanks makes both forms work.
        for (int i = 2; i < argc; i++) fen += std::string(" ") + argv[i];
    }
    auto pos = std::make_unique<Position>();
    // A FEN that is turned down ends the program with exit code 1 before anything is evaluated.
    if (!setFromFen(*pos, fen)) return 1;

    AttackMap attacks;
    EvalTrace trace;
    // The score is from the view of the side to move, while the trace keeps the terms apart by
    // colour.
    const int score = EvaluateTraced(*pos, attacks, pos->pawnTable, trace);

    // Each side's terms in its own view; the last columns are white minus black.
    std::printf("%-24s %14s %14s %14s\n", "Term", "White", "Black", "Total");
    std::printf("%-24s %7s %6s %7s %6s %7s %6s\n", "", "mid", "end", "mid", "end", "mid", "end");
    for (int t = 0; t < TERM_COUNT; t++) {
        const ScorePair w = trace.terms[t][WHITE], b = trace.terms[t][BLACK];
        std::printf("%-24s %7d %6d %7d %6d %7d %6d\n", EvalTermNames[t], w.mid, w.end, b.mid, b.end,
                    w.mid - b.mid, w.end - b.end);
    }
    std::printf("%-24s %44d %6d\n", "Sum (white's view)", trace.total.mid, trace.total.end);
    std::printf("Phase: %d (middle game weighs %d/64, end game %d/64)\n", trace.phase, trace.phase,
                64 - trace.phase);
    // With Black to move, a score of 30 prints as -30 here and as 30 on the next line.
    std::printf("White's view: %d\n", pos->sideToMove == WHITE ? score : -score);
    std::printf("Evaluation: %d\n", score);
    return 0;
}
