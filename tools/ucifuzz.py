#!/usr/bin/env python3
"""Feeds an engine random UCI sessions, sound and unsound lines mixed, and reports every session
that crashes, hangs, exits with a non-zero status, trips a sanitizer or answers a search with
something that is not one coordinate move.

usage: ucifuzz.py ENGINE SESSIONS [SEED] [--threads N]

Each session is a fresh process: up to 25 lines of positions (some with mangled FENs or junk
moves), searches with odd limits, option changes with absurd values, stops, junk text, and then
either "quit" or end of input. With --threads every session starts with that many threads, so
that stop, ucinewgame and setoption meet a running multi-threaded search. Run it on a sanitizer
build. A failing session's input is written to ucifuzz-fail-K.txt, to replay by hand.
"""
import random
import re
import subprocess
import sys

FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",  # stalemate
    "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1",  # checkmate
    "8/8/8/4k3/8/8/8/4K3 w - - 99 200",
    "8/1P6/8/8/8/8/6k1/K7 w - - 0 1",
    "8/8/8/8/8/5k2/8/5K1q w - - 0 1",
]
BESTMOVE = re.compile(r"^bestmove ([a-h][1-8][a-h][1-8][qrbn]?|\(none\))( ponder \S+)?$")


def square():
    return random.choice("abcdefgh") + random.choice("12345678")


def junk():
    return "".join(random.choice("abcdefgh12345678 /-KQkqrnbpRNBP0wx\t") for _ in range(random.randint(0, 40)))


def mangled(fen):
    chars = list(fen)
    for _ in range(random.randint(1, 4)):
        chars[random.randrange(len(chars))] = random.choice("pnbrqkPNBRQK12345678/ w-")
    return "".join(chars)


def position():
    moves = " ".join(square() + square() + random.choice(["", "", "", "q", "n", "x"]) for _ in range(random.randint(0, 6)))
    r = random.random()
    if r < 0.3:
        return "position startpos moves e2e4 e7e5 g1f3 b8c6 " + moves
    if r < 0.6:
        return "position fen " + random.choice(FENS) + (" moves " + moves if random.random() < 0.5 else "")
    if r < 0.8:
        return "position fen " + mangled(random.choice(FENS))
    if r < 0.9:
        return "position " + junk()
    # A long game of knight shuffles: repetitions and a deep undo history.
    return "position startpos moves " + " ".join(["g1f3", "g8f6", "f3g1", "f6g8"] * random.randint(1, 150))


def go():
    r = random.random()
    if r < 0.2:
        return "go depth %d" % random.choice([1, 2, 3, 5, 7, 0, -3, 99999999999])
    if r < 0.4:
        return "go movetime %d" % random.choice([1, 5, 20, 0, -5])
    if r < 0.6:
        return "go wtime %d btime %d winc %d binc %d" % tuple(random.choice([0, 1, 10, 100, 5000, -100, 2**40]) for _ in range(4))
    if r < 0.7:
        return "go nodes %d" % random.choice([1, 100, 5000, 0, -1])
    if r < 0.8:
        return "go wtime 1000 btime 1000 movestogo %d" % random.choice([1, 0, -1, 40, 10**12])
    if r < 0.9:
        return "go " + junk()
    return "go infinite"


def setoption():
    if random.random() < 0.1:
        return "setoption " + junk()
    name = random.choice(["Hash", "Threads", "SyzygyPath", "SyzygyProbeDepth", "Nonsense"])
    value = random.choice(["1", "2", "4", "0", "-1", "999999999999", "abc", "", "16", "/nonexistent"])
    return "setoption name %s value %s" % (name, value)


def line():
    r = random.random()
    if r < 0.25:
        return position()
    if r < 0.5:
        return go()
    if r < 0.6:
        return "stop"
    if r < 0.7:
        return "isready"
    if r < 0.78:
        return setoption()
    if r < 0.83:
        return "ucinewgame"
    if r < 0.86:
        return "uci"
    if r < 0.92:
        return junk()
    return random.choice(["", "   ", "\t", "gox", "isreadyy", "stopp", "x" * 5000])


def session_text(threads):
    lines = ["setoption name Threads value %d" % threads] if threads else []
    lines += [line() for _ in range(random.randint(3, 25))]
    lines.append(random.choice(["stop\nquit", "quit", "isready", "stop"]))  # the last two: end of input
    return "\n".join(lines) + "\n"


def fault(engine, text):
    """What went wrong in one session, or None."""
    try:
        p = subprocess.run([engine], input=text.encode(), capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        return "hang"
    err = p.stderr.decode(errors="replace")
    if "Sanitizer" in err or "runtime error" in err:
        return "sanitizer: " + err[:400]
    if p.returncode != 0:
        return "exit status %d" % p.returncode
    for out in p.stdout.decode(errors="replace").splitlines():
        if out.startswith("bestmove") and not BESTMOVE.match(out):
            return "bad answer: " + out
    return None


def main():
    args = sys.argv[1:]
    threads = 0
    if "--threads" in args:
        i = args.index("--threads")
        threads = int(args[i + 1])
        del args[i:i + 2]
    if len(args) < 2:
        print(__doc__)
        return 2
    engine, sessions = args[0], int(args[1])
    seed = int(args[2]) if len(args) > 2 else 1
    failures = 0
    for k in range(sessions):
        random.seed(seed * 1000003 + k)
        text = session_text(threads)
        what = fault(engine, text)
        if what:
            failures += 1
            name = "ucifuzz-fail-%d.txt" % k
            with open(name, "w") as f:
                f.write(text)
            print("session %d: %s (input in %s)" % (k, what, name), flush=True)
    print("%d sessions, %d failed" % (sessions, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
