#!/usr/bin/env python3
"""Time for a UCI engine to reach a depth with several thread counts.

usage: depthtime.py ENGINE [DEPTH] [THREADS ...]
Three middle-game positions; each search starts after ucinewgame in a fresh process, with the engine's default hash size.
Prints the time and nodes of the last line of the requested depth.
"""
import sys

from npscompare import session

FENS = [
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8",
    "r2q1rk1/1b2bppp/p2ppn2/1p6/3NP3/1BN1Q3/PPP2PPP/R4RK1 w - - 0 12",
    "2r2rk1/pp1bqppp/2nbpn2/3p4/3P4/2PBPN2/PP1N1PPP/R2QR1K1 w - - 0 12",
]


def timed(engine, fen, depth, threads):
    # The last line of the depth: a failed iteration prints one before the depth is repeated.
    result = None
    for d, nodes, ms in session(engine, fen, f"depth {depth}", threads, hash_mb=None):
        if d == depth:
            result = (ms, nodes)
    return result


def main():
    engine = sys.argv[1]
    depth = int(sys.argv[2]) if len(sys.argv) > 2 else 16
    threads = [int(t) for t in sys.argv[3:]] or [1, 2, 4, 8]
    for fen in FENS:
        cells = []
        for t in threads:
            ms, nodes = timed(engine, fen, depth, t) or (-1, -1)
            cells.append(f"T{t}: {ms} ms ({nodes} nodes)")
        print(fen, "|", "; ".join(cells), flush=True)


if __name__ == "__main__":
    main()
