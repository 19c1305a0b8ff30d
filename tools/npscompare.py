#!/usr/bin/env python3
"""Nodes per second of two UCI engines over the same positions, measured in one run.

usage: npscompare.py MOVETIME_MS FENFILE ENGINE [ENGINE ...]
Each position is searched by every engine in turn (same load for both), one thread, Hash 16,
after ucinewgame; the nodes and time of each engine's last info line are summed.
"""
import subprocess
import sys


def search(cmd, fen, movetime):
    p = subprocess.Popen([cmd], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    p.stdin.write("uci\nsetoption name Hash value 16\nsetoption name Threads value 1\nucinewgame\nisready\n")
    p.stdin.write(f"position fen {fen}\ngo movetime {movetime}\n")
    p.stdin.flush()
    nodes = time = 0
    for line in p.stdout:
        words = line.split()
        if words and words[0] == "info" and "nodes" in words and "time" in words:
            nodes = int(words[words.index("nodes") + 1])
            time = int(words[words.index("time") + 1])
        if words and words[0] == "bestmove":
            break
    p.stdin.write("quit\n")
    p.stdin.flush()
    p.wait()
    return nodes, time


def main():
    movetime, fenfile, engines = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    fens = [l.strip() for l in open(fenfile) if l.strip()]
    totals = {e: [0, 0] for e in engines}
    for fen in fens:
        for e in engines:
            n, t = search(e, fen, movetime)
            totals[e][0] += n
            totals[e][1] += t
    base = None
    for e in engines:
        n, t = totals[e]
        nps = n * 1000 // max(t, 1)
        base = base or nps
        print(f"{e}: nodes {n} time {t} ms nps {nps} ratio {nps / base:.3f}")


if __name__ == "__main__":
    main()
