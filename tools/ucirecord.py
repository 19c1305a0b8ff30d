#!/usr/bin/env python3
"""Plays a fixed set of UCI sessions to an engine, as a GUI would, and writes what it printed with
the fields that depend on the machine (time, nps, hashfull) masked, so that two builds can be
compared with diff: a refactor that changes nothing a user sees leaves the recordings equal.

usage: ucirecord.py ENGINE OUTFILE [--syzygy DIR] [--only NAME]

Each session is a fresh process. A step sends a line, or waits for a line that matches a pattern
(every go that ends by itself is waited for before the next line, like a GUI does). Searches are
bounded by depth, nodes or mate, so at one thread the lines are the same on every run; the
threaded sessions keep only their best-move lines, which a forced position fixes. Lines printed
once a search has run long (currmove, speed lines) depend on the clock and are left out.
Without --syzygy the sessions that need tables are left out, and the recording says so.
"""
import os
import re
import subprocess
import sys

KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
MATE_IN_TWO = "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1"
SINGLE_REPLY = "r2qkb1r/pp2nppp/3p1N2/2p1N1B1/2BnP3/3P4/PPP2PPP/R2bK2R b KQkq - 2 1"
CHESS960 = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9"
KPK = "8/8/8/4k3/8/8/2KP4/8 w - - 0 1"
KRPK = "8/8/8/4k3/8/8/2KP1R2/8 w - - 0 1"
CASTLING_FEW = "4k3/8/8/8/8/8/4P3/4K2R w K - 0 1"

BESTMOVE = r"^bestmove"


def go(line):
    """A search that ends by itself: send it, wait for its answer."""
    return [("send", line), ("wait", BESTMOVE)]


SESSIONS = {
    "uci": [("send", "uci"), ("wait", "^uciok")],
    "multipv1": [("send", "position startpos moves e2e4 e7e5"), *go("go depth 11"),
                 ("send", f"position fen {KIWIPETE}"), *go("go depth 9"), *go("go nodes 20000")],
    "multipv3": [("send", "setoption name MultiPV value 3"), ("send", f"position fen {KIWIPETE}"),
                 *go("go depth 8"), ("send", "position startpos"), *go("go depth 9 searchmoves e2e4 d2d4 g1f3 b1c3")],
    "ponder": [("send", "setoption name Ponder value true"), ("send", "position startpos moves d2d4"),
               *go("go depth 9"), ("send", "position startpos moves d2d4 d7d5 c2c4 e7e6"),
               ("send", "go ponder depth 8"), ("wait", "^info depth 8 "), ("send", "ponderhit"),
               ("wait", BESTMOVE), ("send", "position startpos moves e2e4"), ("send", "go ponder depth 7"),
               ("wait", "^info depth 7 "), ("send", "stop"), ("wait", BESTMOVE)],
    "searchmoves": [("send", "position startpos"), *go("go depth 8 searchmoves a2a3 h2h4"),
                    *go("go depth 6 searchmoves e2e4 e2e4 x9x9"), *go("go nodes 1 searchmoves a2a3"),
                    ("send", f"position fen {KIWIPETE}"), *go("go depth 7 searchmoves e1g1 e1c1")],
    "mate": [("send", f"position fen {MATE_IN_TWO}"), *go("go mate 2"), *go("go depth 6"),
             ("send", "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"), *go("go mate 1")],
    "decided": [("send", f"position fen {SINGLE_REPLY}"), *go("go depth 12"),
                ("send", "position fen k7/1Q6/1K6/8/8/8/8/8 b - - 0 1"), *go("go depth 5"),
                ("send", "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"), *go("go depth 5"),
                ("send", "position fen 8/8/8/4k3/8/8/8/4K3 w - - 0 1"), *go("go depth 5"),
                ("send", "position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8"), *go("go depth 5")],
    "chess960": [("send", "setoption name UCI_Chess960 value true"), ("send", f"position fen {CHESS960}"),
                 *go("go depth 8"), ("send", f"position fen {CHESS960} moves g1h1"), *go("go depth 7"),
                 ("send", "ucinewgame"), ("send", "position startpos moves e2e4"), *go("go depth 6"),
                 ("send", "setoption name UCI_Chess960 value maybe"),
                 ("send", "setoption name UCI_Chess960 value false"), ("send", f"position fen {CHESS960}"),
                 *go("go depth 5")],
    "options": [("send", f"setoption name {name} value {value}") for name, value in [
        ("Hash", "0"), ("Hash", "131073"), ("Hash", "-5"), ("Hash", "abc"), ("Hash", "1"), ("Hash", "16"),
        ("Threads", "0"), ("Threads", "129"), ("Threads", "x"), ("Threads", "1"),
        ("MultiPV", "0"), ("MultiPV", "300"), ("MultiPV", "-3"), ("MultiPV", "1"),
        ("Move Overhead", "-1"), ("Move Overhead", "6000"), ("Move Overhead", "100"),
        ("SyzygyProbeDepth", "0"), ("SyzygyProbeDepth", "500"), ("SyzygyProbeDepth", "1"),
        ("SyzygyPath", "/nonexistent/folder"), ("SyzygyPath", "<empty>"),
        ("Ponder", "maybe"), ("Ponder", "false"), ("Nonsense", "3"), ("move overhead", "50")]] + [
        ("send", "setoption name Clear Hash"), ("send", "setoption name Hash"), ("send", "setoption name"),
        ("send", "setoption name Threads value"), ("send", "setoption"), ("send", "setoption value 3"),
        ("send", "position"), ("send", "position fen"), ("send", "position fen 8/8/8/8 w - - 0 1"),
        ("send", "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1"),
        ("send", "position startpos moves e2e4 e7e5 e1e3 g1f3"), ("send", "position nonsense"),
        ("send", "go depth x"), ("send", "go wtime"), ("send", "go movetime -5 depth"), ("send", "gone"),
        ("send", "isready"), ("wait", "^readyok"), *go("go depth 4")],
    "threads": [("send", "setoption name Threads value 4"), ("send", f"position fen {MATE_IN_TWO}"),
                *go("go depth 8"), ("send", "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"), *go("go depth 10")],
}

TABLE_SESSIONS = {
    "tables": [("send", "setoption name SyzygyPath value {syzygy}"), ("send", f"position fen {KPK}"),
               *go("go depth 5"), ("send", f"position fen {KRPK}"), *go("go depth 4"),
               ("send", "setoption name MultiPV value 2"), *go("go depth 3"),
               ("send", "setoption name MultiPV value 1"), ("send", "setoption name Ponder value true"),
               ("send", f"position fen {CASTLING_FEW}"), *go("go depth 6"),
               ("send", "position fen 8/8/8/8/2k5/8/4P3/4K3 w - - 0 1"), *go("go nodes 5000")],
}

# Bounded searches still print these once they run long; they depend on the clock.
CLOCK_LINE = re.compile(r"^info depth \d+ (currmove |time \d+ nodes \d+ nps \d+$)")
MASKS = [(re.compile(r" time \d+"), " time T"), (re.compile(r" nps \d+"), " nps N"),
         (re.compile(r" hashfull \d+"), " hashfull H")]
THREAD_SESSIONS = {"threads"}


def run(engine, steps, timeout=120):
    proc = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, bufsize=1)
    out = []

    def wait_for(pattern):
        rx = re.compile(pattern)
        while True:
            line = proc.stdout.readline()
            if not line:
                raise RuntimeError(f"end of output while waiting for {pattern!r}")
            out.append(line.rstrip("\n"))
            if rx.search(out[-1]):
                return

    try:
        for kind, text in steps:
            if kind == "send":
                proc.stdin.write(text + "\n")
                proc.stdin.flush()
            else:
                wait_for(text)
        proc.stdin.write("quit\n")
        proc.stdin.flush()
        rest, _ = proc.communicate(timeout=timeout)
        out.extend(rest.splitlines())
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    return out, proc.returncode


def normalise(lines, threaded):
    kept = []
    for line in lines:
        if CLOCK_LINE.search(line):
            continue
        if threaded and not line.startswith("bestmove"):
            continue
        for rx, text in MASKS:
            line = rx.sub(text, line)
        kept.append(line)
    return kept


def main(argv):
    if len(argv) < 3 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) > 1 and argv[1] in ("-h", "--help") else 2
    engine, outfile = os.path.abspath(argv[1]), argv[2]
    syzygy = argv[argv.index("--syzygy") + 1] if "--syzygy" in argv else None
    only = argv[argv.index("--only") + 1] if "--only" in argv else None
    sessions = dict(SESSIONS)
    if syzygy:
        for name, steps in TABLE_SESSIONS.items():
            sessions[name] = [(k, t.format(syzygy=syzygy)) for k, t in steps]
    record = []
    for name, steps in sessions.items():
        if only and name != only:
            continue
        lines, status = run(engine, steps)
        record.append(f"=== {name} (exit {status})")
        record.extend(normalise(lines, name in THREAD_SESSIONS))
    if not syzygy:
        record.append("=== tables: left out (no --syzygy)")
    with open(outfile, "w") as f:
        f.write("\n".join(record) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
