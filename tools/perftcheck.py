#!/usr/bin/env python3
"""Compares vexa-perft's leaf counts with another UCI engine's "go perft" over a file of FENs.

usage: perftcheck.py VEXA_PERFT ORACLE DEPTH FENFILE [--chess960]
One FEN a line (blank lines and # lines skipped). With --chess960 the oracle gets
"setoption name UCI_Chess960 value true" and vexa-perft its --chess960. Prints one line per
position, "ok" or "DIFFERENT", and exits 1 when any count differs.
"""
import subprocess
import sys


def nodes_of(text):
    for line in text.splitlines():
        if line.startswith("Nodes searched:"):
            return int(line.split(":")[1])
    return None


def oracle_counts(oracle, fens, depth, chess960):
    p = subprocess.Popen([oracle], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    p.stdin.write("uci\n")
    if chess960:
        p.stdin.write("setoption name UCI_Chess960 value true\n")
    counts = []
    for fen in fens:
        p.stdin.write(f"position fen {fen}\ngo perft {depth}\n")
        p.stdin.flush()
        for line in p.stdout:
            if line.startswith("Nodes searched:"):
                counts.append(int(line.split(":")[1]))
                break
    p.stdin.write("quit\n")
    p.stdin.flush()
    p.wait()
    return counts


def main(argv):
    args = [a for a in argv[1:] if a != "--chess960"]
    if len(args) != 4:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    perft, oracle, depth, path = args[0], args[1], int(args[2]), args[3]
    chess960 = "--chess960" in argv
    with open(path) as f:
        fens = [l.strip() for l in f if l.strip() and not l.startswith("#")]
    theirs = oracle_counts(oracle, fens, depth, chess960)
    wrong = 0
    for fen, their in zip(fens, theirs):
        cmd = [perft] + (["--chess960"] if chess960 else []) + [str(depth), fen]
        ours = nodes_of(subprocess.run(cmd, capture_output=True, text=True).stdout)
        same = ours == their
        wrong += not same
        print(f"{'ok' if same else 'DIFFERENT'} {ours} {their} {fen}")
    print(f"{len(fens) - wrong} of {len(fens)} positions agree at depth {depth}")
    return 1 if wrong or len(theirs) != len(fens) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
