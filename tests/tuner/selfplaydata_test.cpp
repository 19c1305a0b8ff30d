// vexa-selfplay-data end to end: the openings it deals and the positions it takes from games.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "search/engine.h"
#include "search/quiescence.h"
#include "search/tt.h"
#include "childprocess.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;

const std::string Tool = programPath("vexa-selfplay-data");

// Each test gets its own temporary directory, through which the tool, run as a child process,
// exchanges files with the test. The engine lives in the test process and shares nothing with the
// tool; it serves to score again the positions the tool wrote.
class SelfplayData : public testing::Test {
protected:
    // A skip or a failed assertion here returns at once, and gtest still calls TearDown, so `dir`
    // may be empty and `engine` null by then.
    void SetUp() override {
        if (!fs::exists(Tool)) GTEST_SKIP() << "vexa-selfplay-data is not built";
        dir = makeTempDirectory("vexa-selfplay-");
        ASSERT_FALSE(dir.empty());
        // The weights are global to the process, so they are set back to the defaults before
        // anything is evaluated.
        SetParams(ParamVector(DefaultParams, DefaultParams + ParamCount));
        ASSERT_TRUE(AllocateTT(4096));
        engine = std::make_unique<Engine>();
        engine->limits.depthLimit = 1;
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    // Runs the tool on blank-separated words; "log" then holds its output and its errors.
    int run(const std::string& args) {
        // There is no quoting: every blank splits, so a path passed in `args` must not contain
        // one.
        std::vector<std::string> words;
        std::istringstream in(args);
        for (std::string word; in >> word;) words.push_back(word);
        std::string output;
        int status = -1;
        {
            // The errors go to a file rather than a second pipe, so reading the output to its end
            // cannot leave the child blocked on the other stream. The wait comes after that read
            // for the same reason. A child that does not start gives -1, apart from the 0, 1 and 2
            // the tests expect.
            ChildProcess child(Tool, words, 0, (dir / "errors").string());
            if (!child.started()) return -1;
            child.closeInput();
            output = ReadToEnd(child);
            status = child.wait(600000);
        }
        // Output comes first, then errors, so "log" begins with the error message only when the
        // tool printed nothing before it. The temporary stream is closed at the end of the
        // statement, which makes the file complete for the next reader.
        std::ofstream(dir / "log", std::ios::binary) << output << text("errors");
        return status;
    }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    // A missing file gives no lines, just as an empty one does.
    std::vector<std::string> lines(const std::string& name) {
        std::vector<std::string> out;
        std::ifstream in(dir / name);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    std::string text(const std::string& name) {
        std::ifstream in(dir / name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The quiescence score and the static evaluation of a FEN, from a cleared table.
    void scores(const std::string& fen, int& q, int& eval) {
        // ASSERT_TRUE returns from the function and needs it to be void, which is why both scores
        // come back through references.
        ASSERT_TRUE(setFromFen(engine->position, fen)) << fen;
        // Table entries and flags left by an earlier search could change the score, so both are
        // reset first. The full window then makes the result a score and not just a bound.
        ClearTT();
        engine->flags.store(0);
        q = Quiescence(*engine, -SCORE_INF, SCORE_INF, 0);
        eval = Evaluate(engine->position, *engine->attackMap, engine->position.pawnTable);
    }

    fs::path dir;
    std::unique_ptr<Engine> engine;
};

// Placement and side to move: what the FEN of a position is compared on.
std::string placementOf(const Position& pos) {
    // The key is the 64 board characters plus one for the side to move. Castling rights, the en
    // passant square and the move counters take no part, so positions differing only in those
    // count as the same.
    std::string s(pos.board, pos.board + 64);
    s += static_cast<char>(pos.sideToMove);
    return s;
}

// A FEN that cannot be read gives an empty key, which matches no real one, so a bad line fails the
// lookups below.
std::string placementOf(const std::string& fen) {
    auto pos = newPosition(fen);
    return pos ? placementOf(*pos) : "";
}

// A position of a game, and whether the extraction may take it: reached by a move that is not a
// capture or a promotion, not in check, not the last one.
struct GamePosition {
    std::string placement;
    bool candidate;
};

// Entry i is the position after move i; the starting position itself is not listed. Each move is
// parsed against the position it is played from, so one unreadable move ends the replay, with a
// test failure and the entries so far.
std::vector<GamePosition> replay(const std::string& fen, const std::vector<std::string>& moves) {
    std::vector<GamePosition> out;
    auto pos = newPosition(fen);
    for (size_t i = 0; i < moves.size(); i++) {
        const Move m = parseMove(moves[i], *pos);
        EXPECT_NE(m, MOVE_NONE) << moves[i];
        if (m == MOVE_NONE) break;
        makeMove(*pos, m);
        out.push_back({placementOf(*pos), !isTactical(m) && !inCheck(*pos) && i + 1 < moves.size()});
    }
    return out;
}

std::vector<std::string> split(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// This is 30 half-moves. The six captures and the last move drop out, which leaves 23 candidates.
const std::string RuyMoves =
    "e4 e5 Nf3 Nc6 Bb5 a6 Bxc6 dxc6 O-O f6 d4 exd4 Nxd4 c5 Nb3 Qxd1 Rxd1 Bd6 Na3 Be6 Be3 O-O-O "
    "f3 g5 Nd2 h5 Nac4 Bf8 a4 Kb8";
const std::string RookFen = "8/8/8/4k3/8/8/8/R3K3 w - - 0 1";
// Ten half-moves without a capture or a check: all but the last are candidates, so nine.
const std::string RookMoves = "Ra4 Kd5 Kd2 Kc5 Kd3 Kb5 Ra1 Kb4 Kc2 Kc4";

// The Ruy Lopez game as uci-match writes it, numbered moves with comments; `round` is its game
// number.
std::string ruyGame(int round, const std::string& result) {
    std::string pgn = "[Event \"uci-match nodes 8000\"]\n[Round \"" + std::to_string(round) +
                      "\"]\n[Result \"" + result + "\"]\n\n";
    const std::vector<std::string> moves = split(RuyMoves);
    // Even indices are White's moves and get the number: i = 4 gives "3. ". A line break follows
    // every sixth half-move, so the move text runs over several lines.
    for (size_t i = 0; i < moves.size(); i++) {
        if (i % 2 == 0) pgn += std::to_string(i / 2 + 1) + ". ";
        pgn += moves[i] + " {+0.21/6 0.003s}" + (i % 6 == 5 ? "\n" : " ");
    }
    return pgn + result + "\n\n";
}

// Unlike the other game this one starts from a FEN tag and has no comments after its moves, so the
// tool has to read both forms.
std::string rookGame(int round, const std::string& result) {
    const std::vector<std::string> moves = split(RookMoves);
    std::string pgn = "[Event \"uci-match nodes 8000\"]\n[Round \"" + std::to_string(round) +
                      "\"]\n[Result \"" + result + "\"]\n[SetUp \"1\"]\n[FEN \"" + RookFen +
                      "\"]\n\n";
    for (size_t i = 0; i < moves.size(); i++)
        pgn += (i % 2 == 0 ? std::to_string(i / 2 + 1) + ". " : "") + moves[i] + " ";
    return pgn + result + "\n\n";
}

TEST_F(SelfplayData, ExtractTakesQuietPositionsOfThePlayedMovesWithTheGameResult) {
    // Round 1 and 2: the same game twice (the second's positions all repeat the first's); round
    // 3: a drawn rook ending, a failed conversion; round 4: the same ending won. Written out of
    // order, as games finish.
    const std::string pgn = write("games.pgn", rookGame(4, "1-0") + ruyGame(2, "0-1") +
                                                   rookGame(3, "1/2-1/2") + ruyGame(1, "1-0"));
    // 100 per game is more than the 23 and 9 candidates, so the rules alone limit what is taken,
    // not the count.
    ASSERT_EQ(run("extract --pgn " + pgn + " --seed 5 --per-game 100 --out " + (dir / "a.fen").string()), 0)
        << text("log");
    const std::vector<std::string> out = lines("a.fen");

    // Every game position the rules allow, and quiet, is taken once, with its game's result.
    std::set<std::string> expected, taken;
    for (const auto& game : {replay(START_FEN, split(RuyMoves)), replay(RookFen, split(RookMoves))})
        for (const GamePosition& p : game) {
            if (p.candidate) expected.insert(p.placement);
        }
    for (const std::string& line : out) {
        ASSERT_GE(line.size(), 3u) << line;
        // Round 1 won and round 2 lost share their positions, and the line keeps round 1's win.
        // For the rook ending the draw has the lower number, yet the win of round 4 is what must
        // appear.
        EXPECT_EQ(line.substr(0, 2), "1 ") << line;  // the lost copy and the draw add nothing
        const std::string fen = line.substr(2);
        EXPECT_EQ(split(fen).size(), 6u) << line;
        int q, eval;
        scores(fen, q, eval);
        // Equal scores mean that no line the quiescence search tries beats standing still, which
        // is the test's measure of quiet.
        EXPECT_EQ(q, eval) << "not quiet: " << line;
        EXPECT_FALSE(inCheck(engine->position)) << line;
        EXPECT_TRUE(taken.insert(placementOf(fen)).second) << "twice: " << line;
        EXPECT_TRUE(expected.count(placementOf(fen))) << "not a position the rules allow: " << line;
    }
    // The quiet ones among the allowed: all of them are there.
    size_t quiet = 0;
    // The games are walked again because replay() keeps only keys, while scoring needs the whole
    // position. The engine works on a copy, so `pos` stays on the game's line.
    for (const auto& [fen, moves] : {std::pair{std::string(START_FEN), RuyMoves}, std::pair{RookFen, RookMoves}}) {
        auto pos = newPosition(fen);
        const std::vector<std::string> list = split(moves);
        for (size_t i = 0; i < list.size(); i++) {
            const Move m = parseMove(list[i], *pos);
            makeMove(*pos, m);
            if (isTactical(m) || inCheck(*pos) || i + 1 == list.size()) continue;
            engine->position = *pos;
            ClearTT();
            engine->flags.store(0);
            const int q = Quiescence(*engine, -SCORE_INF, SCORE_INF, 0);
            const int eval = Evaluate(engine->position, *engine->attackMap, engine->position.pawnTable);
            if (q == eval) quiet++;
        }
    }
    // The loop above showed each line to be distinct, allowed and quiet, so an equal count means
    // that none is missing. The lower bound after it keeps the test from passing on next to
    // nothing.
    EXPECT_EQ(out.size(), quiet) << text("log");
    EXPECT_GT(quiet, 10u);

    // Reading the games in another file order gives the same lines: games go by their number.
    const std::string reordered = write("reordered.pgn", ruyGame(1, "1-0") + rookGame(3, "1/2-1/2") +
                                                             ruyGame(2, "0-1") + rookGame(4, "1-0"));
    ASSERT_EQ(run("extract --pgn " + reordered + " --seed 5 --per-game 100 --out " + (dir / "b.fen").string()), 0);
    EXPECT_EQ(text("b.fen"), text("a.fen"));
}

TEST_F(SelfplayData, ExtractLeavesOutGamesItCannotReadAndKeepsTheRest) {
    std::string broken = ruyGame(2, "1-0");
    // The first "Nf3" is White's second move; no knight can reach f4 then, so the game breaks off
    // at its third half-move.
    broken.replace(broken.find("Nf3"), 3, "Nf4");  // not a legal move there
    std::string badFen = rookGame(3, "1-0");
    badFen.replace(badFen.find(RookFen), RookFen.size(), "8/8/8/4k3/8/8/8/R3K3 x - - 0 1");
    const std::string pgn =
        write("games.pgn", ruyGame(1, "*") + broken + badFen + rookGame(4, "1-0") +
                               "[Round \"5\"]\n[Result \"1-0\"]\n\n1. e4 {a file cut off");
    ASSERT_EQ(run("extract --pgn " + pgn + " --seed 5 --per-game 100 --out " + (dir / "a.fen").string()), 0)
        << text("log");
    // Round 1 has no result and round 3 a bad FEN, which makes the 2; round 2 has the unreadable
    // move. Round 5, cut off inside a comment, still counts as read, but its only move is also its
    // last and gives no position.
    EXPECT_NE(text("log").find("games: 5 read, 2 without a result or with a bad FEN, 1 with an "
                               "unreadable move"),
              std::string::npos)
        << text("log");
    // Only the won rook ending is left.
    std::set<std::string> rook;
    for (const GamePosition& p : replay(RookFen, split(RookMoves))) rook.insert(p.placement);
    const std::vector<std::string> out = lines("a.fen");
    EXPECT_FALSE(out.empty());
    for (const std::string& line : out) EXPECT_TRUE(rook.count(placementOf(line.substr(2)))) << line;
}

TEST_F(SelfplayData, ExtractSpreadsItsPicksOverTheGame) {
    const std::string pgn = write("games.pgn", ruyGame(1, "1/2-1/2"));
    ASSERT_EQ(run("extract --pgn " + pgn + " --seed 9 --per-game 100 --out " + (dir / "all.fen").string()), 0);
    // The order of the eligible positions in the game.
    std::vector<std::string> order;
    // The file's own order is not relied on: walking the game and looking each position up in the
    // file puts the eligible ones in playing order.
    for (const GamePosition& p : replay(START_FEN, split(RuyMoves)))
        for (const std::string& line : lines("all.fen"))
            if (placementOf(line.substr(2)) == p.placement) order.push_back(p.placement);
    ASSERT_GE(order.size(), 9u);

    for (int seed : {1, 2, 3}) {
        const std::string name = "three-" + std::to_string(seed) + ".fen";
        ASSERT_EQ(run("extract --pgn " + pgn + " --seed " + std::to_string(seed) +
                      " --per-game 3 --out " + (dir / name).string()),
                  0);
        const std::vector<std::string> three = lines(name);
        ASSERT_EQ(three.size(), 3u);
        // One from each third of the eligible positions.
        std::set<size_t> parts;
        for (const std::string& line : three) {
            EXPECT_EQ(line[0], '=');
            size_t at = 0;
            while (at < order.size() && order[at] != placementOf(line.substr(2))) at++;
            ASSERT_LT(at, order.size()) << line;
            // Finds the third that index `at` falls in, with the bounds rounded down. For 10
            // positions the bounds are 3, 6 and 10, so the parts are 0-2, 3-5 and 6-9, and index 3
            // belongs to part 1.
            size_t part = 0;
            while ((part + 1) * order.size() / 3 <= at) part++;
            parts.insert(part);
        }
        // Three lines covering three parts means exactly one pick from each.
        EXPECT_EQ(parts, (std::set<size_t>{0, 1, 2})) << "seed " << seed;
        // The same seed, the same picks.
        ASSERT_EQ(run("extract --pgn " + pgn + " --seed " + std::to_string(seed) +
                      " --per-game 3 --out " + (dir / "again.fen").string()),
                  0);
        EXPECT_EQ(text("again.fen"), text(name));
    }
}

TEST_F(SelfplayData, OpeningsAreDistinctBalancedRandomContinuationsOfTheBook) {
    const std::vector<std::string> book = {
        "r1bqkbnr/p1ppppp1/7p/np6/8/3P1PPN/PPP1P2P/RNBQKB1R w KQkq -",
        "rn1qkb1r/ppp1p1pp/3pb2n/5p2/2P2P2/N7/PPQPP1PP/R1B1KBNR w KQkq -",
        "r1bqkbnr/pppppp2/2n5/6pp/8/5P1N/PPPPP1PP/RNBQKB1R w KQkq -",
    };
    const std::string file = write("book.epd", "# a comment\n" + book[0] + "\n" + book[1] + "\n" + book[2] + "\n");
    const std::string out = (dir / "openings.epd").string();
    ASSERT_EQ(run("openings --book " + file + " --count 40 --seed 3 --plies 2 --window 60 --out " + out), 0)
        << text("log");
    const std::vector<std::string> openings = lines("openings.epd");
    ASSERT_EQ(openings.size(), 40u);

    // Every placement two legal moves away from a book line.
    std::set<std::string> reachable;
    for (const std::string& line : book) {
        // Book lines have only four FEN fields; the two counters are added to make a full FEN.
        auto pos = newPosition(line + " 0 1");
        ASSERT_TRUE(pos);
        MoveList first;
        generateLegal(*pos, first);
        // Each move made is taken back before the next, so a single position serves the whole
        // two-level walk. The depth must match `--plies 2`. Placements reached by different move
        // orders fall together in the set.
        for (uint64_t i = 0; i < first.count; i++) {
            makeMove(*pos, first.entries[i].move);
            MoveList second;
            generateLegal(*pos, second);
            for (uint64_t j = 0; j < second.count; j++) {
                makeMove(*pos, second.entries[j].move);
                reachable.insert(placementOf(*pos));
                unmakeMove(*pos);
            }
            unmakeMove(*pos);
        }
    }
    std::set<std::string> seen;
    for (const std::string& fen : openings) {
        EXPECT_TRUE(reachable.count(placementOf(fen))) << fen;
        EXPECT_TRUE(seen.insert(placementOf(fen)).second) << "twice: " << fen;
        int q, eval;
        scores(fen, q, eval);
        // The absolute value makes the window the same for either side to move.
        EXPECT_LE(std::abs(q), 60) << fen;
        EXPECT_FALSE(inCheck(engine->position)) << fen;
    }

    ASSERT_EQ(run("openings --book " + file + " --count 40 --seed 3 --plies 2 --window 60 --out " +
                  (dir / "again.epd").string()),
              0);
    EXPECT_EQ(text("again.epd"), text("openings.epd"));
}

TEST_F(SelfplayData, OpeningsStopWhenTheBookCannotGiveEnough) {
    // Without random moves only the book's own three positions exist.
    const std::string file = write("book.epd",
                                   "r1bqkbnr/p1ppppp1/7p/np6/8/3P1PPN/PPP1P2P/RNBQKB1R w KQkq -\n"
                                   "rn1qkb1r/ppp1p1pp/3pb2n/5p2/2P2P2/N7/PPQPP1PP/R1B1KBNR w KQkq -\n"
                                   "r1bqkbnr/pppppp2/2n5/6pp/8/5P1N/PPPPP1PP/RNBQKB1R w KQkq -\n");
    // Openings must be distinct, so three positions cannot fill a count of 10. The tool then
    // returns 1 but keeps what it found; the wide window of 500 is there so that balance turns
    // none of the three away.
    EXPECT_EQ(run("openings --book " + file + " --count 10 --seed 3 --plies 0 --window 500 --out " +
                  (dir / "openings.epd").string()),
              1);
    EXPECT_EQ(lines("openings.epd").size(), 3u);
    EXPECT_NE(text("log").find("openings: 3 written"), std::string::npos) << text("log");
}

TEST_F(SelfplayData, BadArgumentsGetTheUsage) {
    // The cases are no command, missing options, a count of zero for each command, and an unknown
    // command. All must return 2, distinct from the 1 of a run that found too few openings.
    for (const std::string args : {"", "openings", "extract --pgn x.pgn", "openings --book b --count 0 --out o",
                                   "extract --pgn x.pgn --out o --per-game 0", "replay --out o"}) {
        EXPECT_EQ(run(args), 2) << args;
        // The refusal names the program and what is wrong, then the usage.
        EXPECT_EQ(text("log").rfind("vexa-selfplay-data: ", 0), 0u) << args;
        // The leading newline requires the usage to start a line of its own, after the message.
        EXPECT_NE(text("log").find("\nusage: vexa-selfplay-data openings --book FILE"), std::string::npos) << args;
    }
}

}  // namespace
