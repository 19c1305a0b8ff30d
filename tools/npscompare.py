#!/usr/bin/env python3
"""Nodes per second of two UCI engines over the same positions, measured in one run.

usage: npscompare.py MOVETIME_MS FENFILE ENGINE [ENGINE ...]
Each position is searched by every engine in turn (same load for both), one thread, Hash 16,
after ucinewgame; the nodes and time of each engine's last info line are summed.
"""
import subprocess
import sys


def session(cmd, fen, go, threads=1, hash_mb=16):
    """One search in a fresh process; the (depth, nodes, time) of every info line with nodes."""
    p = subprocess.Popen([cmd], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    if hash_mb is not None:
        p.stdin.write(f"setoption name Hash value {hash_mb}\n")
    p.stdin.write(f"uci\nsetoption name Threads value {threads}\nucinewgame\nisready\n")
    p.stdin.write(f"position fen {fen}\ngo {go}\n")
    p.stdin.flush()
    lines = []
    for line in p.stdout:
        words = line.split()
        if words[:2] == ["info", "depth"] and "nodes" in words and "time" in words:
            lines.append((int(words[2]), int(words[words.index("nodes") + 1]), int(words[words.index("time") + 1])))
        if words and words[0] == "bestmove":
            break
    p.stdin.write("quit\n")
    p.stdin.flush()
    p.wait()
    return lines


def search(cmd, fen, movetime):
    lines = session(cmd, fen, f"movetime {movetime}")
    return lines[-1][1:] if lines else (0, 0)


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
