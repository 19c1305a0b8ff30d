#!/usr/bin/env python3
"""Random Chess960 start positions, one FEN a line, for match openings and tests.

usage: chess960starts.py COUNT SEED [--double] [--xfen]
Each back rank is drawn as the rules draw it: the bishops on one light and one dark square,
the queen and the knights on free squares, then rook, king and rook on the three left, in that
order. --double draws Black's rank apart from White's (double random); otherwise Black mirrors
White. The castling field is Shredder-FEN (the rooks' files, "HAha"), or with --xfen "KQkq".
The same seed gives the same positions.
"""
import random
import sys


def back_rank(rng):
    rank = [None] * 8
    rank[rng.choice(range(0, 8, 2))] = "B"
    rank[rng.choice(range(1, 8, 2))] = "B"
    for piece in "QNN":
        rank[rng.choice([f for f in range(8) if rank[f] is None])] = piece
    for piece, f in zip("RKR", [f for f in range(8) if rank[f] is None]):
        rank[f] = piece
    return "".join(rank)


def castling_field(white, black, xfen):
    if xfen:
        return "KQkq"
    files = "abcdefgh"
    rooks = lambda rank: [files[f] for f in range(8) if rank[f] == "R"]
    w, b = rooks(white), rooks(black)
    # King side first, as in HAha.
    return (w[1] + w[0]).upper() + b[1] + b[0]


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    flags = {a for a in argv[1:] if a.startswith("--")}
    if len(args) != 2 or not flags <= {"--double", "--xfen"}:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    count, rng = int(args[0]), random.Random(int(args[1]))
    for _ in range(count):
        white = back_rank(rng)
        black = back_rank(rng) if "--double" in flags else white
        field = castling_field(white, black, "--xfen" in flags)
        print(f"{black.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{white} w {field} - 0 1")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
