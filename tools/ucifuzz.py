#!/usr/bin/env python3
"""Feeds an engine random UCI sessions, sound and unsound lines mixed, and reports every session
that crashes, hangs, exits with a non-zero status, trips a sanitizer, answers a search with
something that is not one coordinate move, loses or repeats a reply, or writes a control byte
inside a line.

usage: ucifuzz.py ENGINE SESSIONS [SEED] [--threads N]

Each session is a fresh process in a fresh directory: up to 25 lines of positions (some with
mangled FENs, junk moves or games of thousands of plies), searches with odd limits (huge,
negative, repeated or missing values), pondering searches with and without ponderhit, mate
searches, searchmoves lists of legal, illegal and repeated moves, option changes (MultiPV,
Ponder, Move Overhead and Clear Hash among them) with absurd, blank or misspelt words and a
SyzygyPath folder holding a FIFO, a folder and a damaged file named like tables, tune over a
games.fen that holds nothing usable or where vexa.txt is a folder, stops, junk text, lines of
100 KB, NUL and other control bytes, carriage returns, tabs between tokens, option names in any
case, and then "quit" or the end of input, sometimes in the middle of a line or of a search.
About one session in five is a GUI that goes away instead: it stops reading the output in the
middle of a long search (infinite, ponder, depth 200, four billion nodes, weeks on the clock),
or at any line before it, and sometimes ends the input too; the engine must then end by itself
with status 0 and leave nothing behind, the tables' folder of links included.
With --threads every session starts with that many threads, so that stop, isready, position and
setoption meet a running multi-threaded search. Run it on a sanitizer build. A failing session's
input is written to ucifuzz-fail-K.txt, to replay by hand.

Checks beyond the exit: nothing is left in the working folder or the temporary one, every
isready gets its readyok, and before it exactly one bestmove for each go that was not refused
and one uciok for each uci, and so does the end of input when no quit came first; a session
that ends on a known mate in one must find it once its search has finished an iteration, so a
search left in a bad state by what came before shows.
"""
import os
import random
import re
import select
import subprocess
import sys
import tempfile
import threading
import time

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
    "8/8/8/4k3/8/8/8/4K3 w - - 999999999999 99999999999",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 -5 -7",
]
MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"
BESTMOVE = re.compile(r"^bestmove ([a-h][1-8][a-h][1-8][qrbn]?|\(none\))( ponder \S+)?$")
GO_REFUSED = "Fatal error: invalid parameters for go command"
# Numbers for every numeric word: the int range's edges and past them, signs, blanks, letters.
NUMBERS = ["0", "1", "2", "-1", "-2147483648", "2147483647", "2147483648", "4294967296",
           "99999999999999999999", "-99999999999999999999", "+5", "007", "1e9", "0x10", "5abc",
           "abc", "-", "+", "--1"]
# Go words with values; the others are skipped, and so are the ones for the other side.
GO_WORDS = ["depth", "nodes", "movetime", "movestogo", "wtime", "btime", "winc", "binc", "mate"]
OTHER_GO_WORDS = ["infinite", "ponder", "searchmoves", "e2e4", "Depth", ""]
# Each a table the test machine can refuse or give at once: a size that is within range and
# larger than the memory would be faulted in whole and could take it from other programs.
HASH_VALUES = ["1", "2", "16", "0", "-1", "-32768", "131073", "2147483647", "99999999999", "abc", "",
               "1MB", " 8", "8 16"]
THREAD_VALUES = ["1", "2", "3", "4", "0", "-1", "129", "2147483648", "abc", "", "2.5", "4 x"]
OPTION_NAMES = ["Hash", "Threads", "SyzygyPath", "SyzygyProbeDepth", "MultiPV", "Ponder", "Move Overhead"]
MULTIPV_VALUES = ["1", "2", "3", "5", "256", "257", "0", "-1", "2147483648", "abc", "", "3 4"]
PONDER_VALUES = ["true", "false", "TRUE", "1", "", "true false"]
# games.fen contents that hold no usable position, so that tune says so and returns. A usable
# file would have tune run on every core for minutes, until its weights converge.
TRAINING_FILES = [
    None,
    "",
    "\n\n",
    "? 8/8/8/8/8/8/8/8 w - - 0 1\n",
    "1 K7\n0 8/8/8/8/8/8/8/8 w - - 0 1\r\n= xyz\n",
    "1\n0\n=",
    "2 4k3/8/8/8/8/8/8/4K3 w - - 0 1\n\x00\x01\x02\n",
    "1 " + "8/" * 5000 + "\n",
    "x" * 100000,
    "= 4k3/8/8/8/8/8/8/4K3 x - - 0 1\r\r\n1 4k3/8/8/8\x00/8/8/8/4K3 w - - 0 1\n",
]


def square():
    return random.choice("abcdefgh") + random.choice("12345678")


def junk():
    return "".join(random.choice("abcdefgh12345678 /-KQkqrnbpRNBP0wx\t") for _ in range(random.randint(0, 40)))


def control_bytes():
    return "".join(chr(random.choice([0, 1, 7, 8, 9, 10, 11, 12, 13, 26, 27, 127])) for _ in range(random.randint(1, 4)))


def mangled(fen):
    chars = list(fen)
    for _ in range(random.randint(1, 4)):
        chars[random.randrange(len(chars))] = random.choice("pnbrqkPNBRQK12345678/ w-")
    return "".join(chars)


def long_game():
    """Thousands of plies: knight and rook shuffles, with now and then a pawn step that makes
    the earlier positions unreachable, and ending, often, in a move that is not legal."""
    cycles = [["g1f3", "g8f6", "f3g1", "f6g8"], ["b1c3", "b8c6", "c3b1", "c6b8"]]
    moves = []
    target = random.choice([300, 1000, 1100, 2000, 5000, 20000])
    pawns = iter(["a2a3", "a7a6", "h2h3", "h7h6", "a3a4", "a6a5", "h3h4", "h6h5"])
    while len(moves) < target:
        if random.random() < 0.002:
            step = next(pawns, None)
            if step:
                moves.append(step)
                moves.append(next(pawns))
        moves += random.choice(cycles)
    if random.random() < 0.3:
        moves.append(random.choice(["e2e5", "zz", "a1a1", "e1g1"]))
    return "position startpos moves " + " ".join(moves)


def position():
    moves = " ".join(square() + square() + random.choice(["", "", "", "q", "n", "x"]) for _ in range(random.randint(0, 6)))
    r = random.random()
    if r < 0.25:
        return "position startpos moves e2e4 e7e5 g1f3 b8c6 " + moves
    if r < 0.5:
        return "position fen " + random.choice(FENS) + (" moves " + moves if random.random() < 0.5 else "")
    if r < 0.65:
        return "position fen " + mangled(random.choice(FENS))
    if r < 0.75:
        return "position " + junk()
    if r < 0.8:
        return random.choice(["position", "position fen", "position startpos moves", "position fen moves e2e4",
                              "position startpos startpos moves e2e4", "position fen " + FENS[0] + " moves moves"])
    return long_game()


def go():
    r = random.random()
    if r < 0.15:
        return "go depth %d" % random.choice([1, 2, 3, 5, 7, 0, -3, 99999999999])
    if r < 0.25:
        return "go movetime %d" % random.choice([1, 5, 20, 0, -5])
    if r < 0.35:
        return "go wtime %d btime %d winc %d binc %d" % tuple(random.choice([0, 1, 10, 100, 5000, -100, 2**40]) for _ in range(4))
    if r < 0.4:
        return "go nodes %d" % random.choice([1, 100, 5000, 0, -1])
    if r < 0.45:
        return "go wtime 1000 btime 1000 movestogo %d" % random.choice([1, 0, -1, 40, 10**12])
    if r < 0.75:
        # Any words in any order, repeated, with any number or none. A depth, node or move
        # time limit, once read, ends the reading, so huge ones do not make long searches.
        words = []
        for _ in range(random.randint(1, 8)):
            word = random.choice(GO_WORDS + OTHER_GO_WORDS)
            words.append(word)
            if random.random() < 0.85:
                value = random.choice(NUMBERS)
                if word == "depth" and value not in ("0", "-1", "-2147483648", "abc", "-", "+", "--1"):
                    value = random.choice(["1", "2", "3", "-3"])
                words.append(value)
        words = [w for w in words if w]
        return "go " + " ".join(words)
    if r < 0.78:
        return analysis_go()
    if r < 0.8:
        return "go " + junk()
    if r < 0.85:
        # The clock words without values, or the same word again and again.
        return "go " + " ".join(random.choice(GO_WORDS) for _ in range(random.randint(1, 4)))
    return "go infinite"


def setoption():
    r = random.random()
    if r < 0.08:
        return "setoption " + junk()
    if r < 0.25:
        # Misspelt, missing or extra words.
        return random.choice([
            "setoption nam Hash value 16", "setoption name Hash valu 16", "setoption Name Hash Value 16",
            "setoption name hash value 16", "setoption name Hash", "setoption name Hash value",
            "setoption name", "setoption", "setoption value 16 name Hash", "setoptionname Hash value 16",
            "setoption name Threads value", "setoption name Threads Threads value 2",
            "setoption name SyzygyPath", "setoption name SyzygyPath value", "setoption  name  Hash  value  2",
            "setoption name Syzygy Path value /tmp", "setoption name SyzygyProbeDepth value 1 2 3",
            "setoption name Threads\tvalue 2", "setoption name UCI_Chess960 value true",
            "setoption name Ponder value true", "setoption name Clear Hash", "setoption name Clear Hash value 1",
            "setoption name Clear", "setoption name Move Overhead", "setoption name Move  Overhead value 10",
            "setoption name MultiPV value", "setoption name Clear Hash value",
        ])
    name = random.choice(OPTION_NAMES + ["Nonsense", "", "name", "value"])
    kind = name
    if name in OPTION_NAMES and random.random() < 0.3:
        # Option names are not case-sensitive; the value for the option is chosen as for its name.
        name = "".join(c.upper() if random.random() < 0.5 else c.lower() for c in name)
    if kind == "Hash":
        value = random.choice(HASH_VALUES)
    elif kind == "Threads":
        value = random.choice(THREAD_VALUES)
    elif kind == "MultiPV":
        value = random.choice(MULTIPV_VALUES)
    elif kind == "Ponder":
        value = random.choice(PONDER_VALUES)
    elif kind == "SyzygyPath":
        value = random.choice(["", "<empty>", "/nonexistent", "/tmp", ".", "a b c", " /nonexistent ", "\t",
                               ":::", ";;;", "/nonexistent:/tmp;.", "/dev/null", "/proc/self", "<empty> x",
                               "/nonexistent/" * 2000, "\x01\x02", "tables", "tables;/nonexistent",
                               "tables/KQvK.rtbw"])
    else:
        value = random.choice(NUMBERS + ["", " ", "1 2"])
    return "setoption name %s value %s" % (name, value)


def move_texts():
    """Root moves for searchmoves: legal ones of the common positions, junk and repeats."""
    pool = ["e2e4", "d2d4", "g1f3", "a2a3", "h2h4", "e1g1", "e7e8q", "a1a8", "zz", "e2e5", "0000", "E2E4", "e2e4"]
    return " ".join(random.choice(pool) for _ in range(random.randint(0, 5)))


def analysis_go():
    """The analysis and match forms: ponder with a clock, searchmoves lists, mate searches,
    in any order and mixed with the limits."""
    return random.choice([
        "go ponder wtime %d btime %d" % (random.choice([0, 100, 3000]), random.choice([0, 100, 3000])),
        "go ponder",
        "go ponder infinite",
        "go infinite searchmoves " + move_texts(),
        "go depth %d searchmoves %s" % (random.choice([1, 3, 5]), move_texts()),
        "go searchmoves %s movetime %d" % (move_texts(), random.choice([1, 20])),
        "go mate %s" % random.choice(NUMBERS[:6]),
        "go mate 1 depth %d" % random.choice([1, 4]),
        "go mate 2 wtime 500 btime 500",
        "go ponder mate 1 searchmoves " + move_texts(),
    ])


def long_line():
    """A line of about 100 KB."""
    n = 100000
    return random.choice([
        "x" * n,
        "go " + "wtime 1 " * (n // 8),
        "go " + "1" * n,
        "position fen " + "8/" * (n // 2),
        "position startpos moves " + "e2e4 " * (n // 5),
        "setoption name " + "N" * n + " value 1",
        "setoption name SyzygyPath value " + "/nonexistent" * (n // 12),
        "setoption name Hash value " + "9" * n,
        "isready" + " " * n,
    ])


def line():
    r = random.random()
    if r < 0.22:
        return position()
    if r < 0.44:
        return go()
    if r < 0.49:
        return "stop"
    if r < 0.52:
        return random.choice(["ponderhit", "ponderhit", "ponderhit x", "ponderhitt"])
    if r < 0.6:
        return "isready"
    if r < 0.7:
        return setoption()
    if r < 0.74:
        return "ucinewgame"
    if r < 0.76:
        return "uci"
    if r < 0.78:
        return random.choice(["tune", "tune x", "tunes"])
    if r < 0.82:
        return junk()
    if r < 0.84:
        return long_line()
    if r < 0.9:
        # Control bytes somewhere in a sound line.
        text = random.choice([position, go, setoption])()
        at = random.randint(0, len(text))
        return text[:at] + control_bytes() + text[at:]
    return random.choice(["", "   ", "\t", "\r", "\x00", "\x1a", "gox", "isreadyy", "stopp", "quitx" if random.random() < 0.1 else "quiet", "x" * 5000])


def with_tabs(text):
    """The line with some of its blanks turned into tabs or runs of blanks and tabs."""
    return "".join(random.choice([" ", "\t", " \t", "\t\t"]) if c == " " else c for c in text)


def session_lines(threads):
    lines = ["setoption name Threads value %d" % threads] if threads else []
    lines += [line() for _ in range(random.randint(3, 25))]
    lines = [with_tabs(l) if random.random() < 0.15 else l for l in lines]
    r = random.random()
    if r < 0.3:
        # The searches and commands before must have left a sound engine.
        lines += ["isready", "position fen " + MATE_IN_ONE, "go depth 3", "isready"]
    # All but the first two end with the end of input, some in the middle of a search: the
    # search is answered first, an infinite one stopped. Each of them ends whatever search the
    # random lines left running, so the last one is short or stopped.
    ends = [["stop", "quit"], ["quit"], ["isready"], ["stop"], ["go infinite"], ["go depth 5"],
            ["go\tdepth\t4"], ["go movetime 200"], ["go wtime 300 btime 300"]]
    lines += random.choice(ends)
    return lines


def session_bytes(lines):
    """The lines with their ends: LF, CR LF for a whole session or for some lines, and the last
    line sometimes without any."""
    style = random.random()
    out = []
    for i, text in enumerate(lines):
        if style < 0.2 or (style < 0.3 and random.random() < 0.5):
            end = "\r\n"
        else:
            end = "\n"
        if i == len(lines) - 1 and random.random() < 0.15:
            end = ""
        out.append(text + end)
    return "".join(out).encode("latin-1")


def read_lines(data):
    """The lines as the engine reads them: split at LF, one CR before it dropped."""
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return [l[:-1] if l.endswith(b"\r") else l for l in lines]


def expected_replies(data):
    """For each isready before a quit: the go lines and the uci lines since the previous one;
    and the same after the last isready when the input ends without a quit, else None."""
    segments = []
    gos = ucis = 0
    for l in read_lines(data):
        if l.startswith(b"go"):
            gos += 1
        elif l.startswith(b"position") or l.startswith(b"setoption"):
            pass
        elif l.startswith(b"isready"):
            segments.append((gos, ucis))
            gos = ucis = 0
        elif l.startswith(b"stop"):
            pass
        elif l.startswith(b"quit"):
            return segments, None
        elif l.startswith(b"ucinewgame"):
            pass
        elif l.startswith(b"uci"):
            ucis += 1
    return segments, (gos, ucis)


def mate_probe_reached(data):
    """Whether the session's mate-in-one probe comes before any quit: a line that begins with
    quit ("quitx" too) ends the engine."""
    probe = ("position fen " + MATE_IN_ONE).encode()
    for l in read_lines(data):
        if l.startswith(b"quit"):
            return False
        if l == probe:
            return True
    return False


def protocol_fault(data, out, ends_on_mate):
    lines = out.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    for l in lines:
        if re.search(rb"[\x00-\x08\x0a-\x1f\x7f]", l):
            return "control byte in a line: %r" % l[:200]
        if l.startswith(b"bestmove") and not BESTMOVE.match(l.decode("latin-1")):
            return "bad answer: %r" % l[:200]
    want, tail = expected_replies(data)
    segments = []
    bestmoves = refused = uciok = 0
    # The last bestmove, and whether its search finished an iteration before it was stopped.
    last_bestmove = None
    searched = False
    for l in lines:
        if l.startswith(b"info depth"):
            searched = True
        elif l == b"readyok":
            segments.append((bestmoves, refused, uciok, last_bestmove))
            bestmoves = refused = uciok = 0
        elif l.startswith(b"bestmove"):
            bestmoves += 1
            last_bestmove = (l, searched)
            searched = False
        elif l == GO_REFUSED.encode():
            refused += 1
        elif l == b"uciok":
            uciok += 1
    if len(segments) != len(want):
        return "%d readyok for %d isready" % (len(segments), len(want))
    if tail is not None:
        # At the end of input every search still running is answered before the program ends.
        gos, ucis = tail
        if bestmoves != gos - refused:
            return "after the last readyok: %d bestmove for %d go, %d refused, before the end of input" % (
                bestmoves, gos, refused)
        if uciok != ucis:
            return "after the last readyok: %d uciok for %d uci" % (uciok, ucis)
    for k, ((gos, ucis), (best, ref, ok, _)) in enumerate(zip(want, segments)):
        if best != gos - ref:
            return "before readyok %d: %d bestmove for %d go, %d refused" % (k + 1, best, gos, ref)
        if ok != ucis:
            return "before readyok %d: %d uciok for %d uci" % (k + 1, ok, ucis)
    if ends_on_mate:
        # The mate probe's isready is the last one the session sends before its end lines. It
        # stops the probe's search, which may not have finished depth 1 on a loaded machine;
        # once it has, the move is the mate.
        k = len(want) - 1 - sum(1 for l in read_lines(data)[-1:] if l.startswith(b"isready"))
        probe = segments[k][3] if k >= 0 else None
        if probe is None or (probe[1] and probe[0] != b"bestmove a1a8"):
            return "the mate in one after the session gave %r" % (probe,)
    return None


def make_tables(folder):
    """A SyzygyPath folder of things named like tables that no prober may open: a FIFO, which
    would block whoever opens it, a folder, and a damaged file, for which the engine makes a
    folder of links in its temporary folder."""
    os.mkdir(folder)
    if hasattr(os, "mkfifo"):
        os.mkfifo(os.path.join(folder, "KBNvK.rtbw"))
    os.mkdir(os.path.join(folder, "KQvK.rtbw"))
    with open(os.path.join(folder, "KRvK.rtbw"), "wb") as f:
        f.write(b"\x71\xe8\x23\x5d" + bytes(random.randrange(256) for _ in range(204)))


# Searches that run for hours unless stopped, each of which writes a line now and then.
LONG_SEARCHES = ["go infinite", "go ponder", "go depth 200", "go nodes 4000000000",
                 "go wtime 2000000000 btime 2000000000", "go infinite searchmoves e2e4 d2d4 g1f3",
                 "go mate 40", "go ponder wtime 2000000000 btime 2000000000"]
# How long an engine whose GUI has gone may take to notice and end: far less than the end of
# input's 60 s grace, which a search that no longer reaches anyone does not get.
GONE_TIMEOUT = 30


def gone_session_lines(threads):
    """Random lines, then the tables now and then, and a long search from a position with moves
    to search, so that it writes until the engine notices that nobody reads."""
    lines = ["setoption name Threads value %d" % threads] if threads else []
    lines += [line() for _ in range(random.randint(0, 20))]
    lines = [with_tabs(l) if random.random() < 0.15 else l for l in lines]
    if random.random() < 0.5:
        lines.append("setoption name SyzygyPath value tables")
    # Middle-game roots, where no mate ends even a mate search early.
    lines += ["isready", random.choice(["position startpos", "position fen " + FENS[1]]), random.choice(LONG_SEARCHES)]
    return lines


class OutputReader:
    """The engine's output line by line, each read with a deadline."""

    def __init__(self, stream):
        self.stream = stream
        self.pending = b""
        self.ended = False

    def line(self, deadline):
        """The next line; None at the end of output or past the deadline."""
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if self.ended or left <= 0 or not select.select([self.stream], [], [], left)[0]:
                return None
            chunk = os.read(self.stream.fileno(), 65536)
            if not chunk:
                self.ended = True
            self.pending += chunk
        text, self.pending = self.pending.split(b"\n", 1)
        return text


def run_gone(engine, data, home, env):
    """Runs a session whose GUI stops reading: after a few lines of its last search, or after
    a random count of lines anywhere before; the input then stays open or ends as well. Gives
    the exit status and standard error, or a fault's text and None."""
    readies = 0
    for l in read_lines(data):
        if l.startswith(b"quit"):
            break
        readies += l.startswith(b"isready")
    anywhere = random.random() < 0.3
    close_after = random.randint(0, 40) if anywhere else random.randint(1, 30)
    input_ends = random.random() < 0.5
    pause = random.choice([0, 0, 0.01, 0.2])
    p = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         cwd=home, env=env)
    err = []
    eater = threading.Thread(target=lambda: err.append(p.stderr.read()))
    eater.start()

    def feed():
        try:
            p.stdin.write(data)
            p.stdin.flush()
        except (BrokenPipeError, OSError):
            pass

    feeder = threading.Thread(target=feed)
    feeder.start()
    reader = OutputReader(p.stdout)
    deadline = time.monotonic() + 120
    fault = None
    if anywhere:
        for _ in range(close_after):
            if reader.line(deadline) is None:
                break
    else:
        # The readyok of the last isready, then the search's own lines.
        seen = 0
        while seen < readies:
            text = reader.line(deadline)
            if text is None:
                break
            seen += text == b"readyok"
        for _ in range(close_after if seen == readies else 0):
            if reader.line(deadline) is None:
                if not reader.ended:
                    fault = "the last search wrote no line"
                break
    time.sleep(pause)
    p.stdout.close()
    feeder.join(GONE_TIMEOUT)
    if input_ends:
        try:
            p.stdin.close()
        except OSError:
            pass
    try:
        status = p.wait(timeout=GONE_TIMEOUT)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        fault = fault or "no end %d s after the output closed (%s)" % (
            GONE_TIMEOUT, "input ended too" if input_ends else "input open")
    if not input_ends:
        try:
            p.stdin.close()
        except OSError:
            pass
    eater.join()
    if fault:
        return fault, None
    return status, err[0] if err else b""


def fault(engine, data, training, ends_on_mate, param_file_blocked, gone=False):
    """What went wrong in one session, or None."""
    with tempfile.TemporaryDirectory(prefix="ucifuzz-") as home:
        if training is not None:
            with open(os.path.join(home, "games.fen"), "wb") as f:
                f.write(training.encode("latin-1"))
        if param_file_blocked:
            os.mkdir(os.path.join(home, "vexa.txt"))
        make_tables(os.path.join(home, "tables"))
        temp = os.path.join(home, "temp")
        os.mkdir(temp)
        env = dict(os.environ, TMPDIR=temp)
        if gone:
            status, stderr = run_gone(engine, data, home, env)
            if stderr is None:
                return status
            out = None
        else:
            try:
                p = subprocess.run([engine], input=data, capture_output=True, timeout=120, cwd=home, env=env)
            except subprocess.TimeoutExpired:
                return "hang"
            status, stderr, out = p.returncode, p.stderr, p.stdout
        leftover = sorted(set(os.listdir(home)) - {"games.fen", "tables", "temp", "vexa.txt"})
        left_in_temp = sorted(os.listdir(temp))
    err = stderr.decode(errors="replace")
    if "Sanitizer" in err or "runtime error" in err:
        return "sanitizer: " + err[:400]
    if status != 0:
        return "exit status %d" % status
    if leftover:
        return "files left in the working directory: %s" % leftover
    if left_in_temp:
        return "files left in the temporary folder: %s" % left_in_temp
    # With its output cut off, what a session wrote proves nothing.
    return None if gone else protocol_fault(data, out, ends_on_mate)


def session(seed, k, threads):
    """Session k of a seed: whether its GUI goes away, its input, its games.fen, whether it
    ends on the mate probe, and whether vexa.txt is a folder."""
    # Drawn apart, so that the other sessions of a seed stay what they were.
    gone = random.Random(seed * 1000003 + k + 0x60E).random() < 0.2
    random.seed(seed * 1000003 + k)
    lines = gone_session_lines(threads) if gone else session_lines(threads)
    data = session_bytes(lines)
    if gone and not data.endswith(b"\n"):
        # A last line without its end is read only at the end of input, and the long search
        # must start while the input is still open.
        data += b"\n"
    training = random.choice(TRAINING_FILES)
    # Now and then a usable file where vexa.txt cannot be written, so that tune refuses.
    param_file_blocked = random.random() < 0.1
    if param_file_blocked:
        training = "= " + FENS[0] + "\n"
    return gone, data, training, mate_probe_reached(data), param_file_blocked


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
    engine, sessions = os.path.abspath(args[0]), int(args[1])
    seed = int(args[2]) if len(args) > 2 else 1
    failures = 0
    for k in range(sessions):
        gone, data, training, ends_on_mate, param_file_blocked = session(seed, k, threads)
        what = fault(engine, data, training, ends_on_mate, param_file_blocked, gone)
        if what:
            failures += 1
            name = "ucifuzz-fail-%d.txt" % k
            with open(name, "wb") as f:
                f.write(data)
            print("session %d%s: %s (input in %s)" % (k, ", output closed" if gone else "", what, name), flush=True)
    print("%d sessions, %d failed" % (sessions, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
