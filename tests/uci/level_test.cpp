// Playing at a level (UCI_LimitStrength, UCI_Elo) through the real program: the options and
// their edges, the engine unchanged with the level off, legal moves that differ from full
// strength, a seed that replays a game, and the features a GUI uses at every level.
#include <filesystem>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "engineprocess.h"
#include "uci/session.h"
#include "search/level.h"
#include "search/tablebase.h"

namespace {

const std::string LEVEL_ON = "setoption name UCI_LimitStrength value true";
const char* const MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R1BQ1RK1 w - - 2 9";
// On a clock this long a level's own budget ends its search, never the time.
const std::string LONG_CLOCK = "go wtime 600000 btime 600000";


std::string bestMoveOf(const Lines& out) {
    if (out.empty() || !startsWith(out.back(), "bestmove ")) return "";
    std::istringstream in(out.back());
    std::string word, move;
    in >> word >> move;
    return move;
}

// The ponder move of the best-move line, or "".
std::string ponderOf(const Lines& out) {
    const std::string& last = out.empty() ? std::string() : out.back();
    const size_t at = last.find(" ponder ");
    return at == std::string::npos ? "" : last.substr(at + 8);
}

// The lines without what differs from run to run: their time fields, and the progress lines
// of a search that has run for seconds, which come when the clock says.
Lines withoutTimes(const Lines& out) {
    static const std::regex TIME(" (time|nps) [0-9]+");
    Lines kept;
    for (const std::string& line : out)
        if (line.find(" currmove ") == std::string::npos) kept.push_back(std::regex_replace(line, TIME, ""));
    return kept;
}

// Whether `text` is a legal move of `pos` written in coordinates.
bool legalMoveText(Position& pos, const std::string& text) {
    const Move m = parseMove(text, pos);
    return m != MOVE_NONE && moveToText(m) == text;
}

// Positions of every kind, from random games: openings, middlegames, endgames, checks.
std::vector<std::string> variedPositions(int count) {
    std::mt19937 draw(20270102);
    std::vector<std::string> fens;
    auto board = std::make_unique<Position>();  // too large for the stack
    Position& pos = *board;
    while (static_cast<int>(fens.size()) < count) {
        setStartPosition(pos);
        const int plies = 4 + static_cast<int>(draw() % 70);
        std::string moves;
        bool over = false;
        for (int i = 0; i < plies && !over; i++) {
            MoveList list;
            generateLegal(pos, list);
            if (list.count == 0) {
                over = true;
                break;
            }
            const Move m = list.entries[draw() % list.count].move;
            moves += " " + moveToText(m);
            makeMove(pos, m);
        }
        MoveList list;
        generateLegal(pos, list);
        if (!over && list.count >= 2) fens.push_back("position startpos moves" + moves);
    }
    return fens;
}

// The position a position command names, in this process, into `pos`.
void setPositionOf(Position& pos, const std::string& command) {
    setStartPosition(pos);
    std::istringstream in(command);
    std::string word;
    while (in >> word && word != "moves") {
    }
    while (in >> word) makeMove(pos, parseMove(word, pos));
}

}  // namespace

// The declarations, and the values the options take: out of range is the nearest end, an
// unreadable number the lowest; the check is on for true in any case and off for anything else.
// A level shows in what the search does, so each setting is compared with the plain ones.
TEST(Level, OptionsAndTheirEdges) {
    {
        Session s;
        ASSERT_TRUE(s.ok());
        s.engine.send("uci");
        const Lines reply = s.engine.readUntil("uciok");
        const std::string elo = "option name UCI_Elo type spin default " + std::to_string(ELO_DEFAULT) + " min " +
                                std::to_string(ELO_MIN) + " max " + std::to_string(ELO_MAX);
        ASSERT_GE(reply.size(), 3u);
        EXPECT_EQ(reply[reply.size() - 3], "option name UCI_LimitStrength type check default false");
        EXPECT_EQ(reply[reply.size() - 2], elo);
    }
    // Depth 30 is out of reach: only the level's budget ends the search at the lowest levels. At
    // the top, whose budget is millions of nodes, depth 8 ends it first.
    const Lines low = {"position fen " + std::string(MIDDLEGAME), "go depth 30 wtime 600000 btime 600000"};
    const Lines high = {"position fen " + std::string(MIDDLEGAME), "go depth 8 wtime 600000 btime 600000"};
    auto run = [](const Lines& setup, const Lines& go) {
        Session s(programPath("vexa-fixed-seed"));
        EXPECT_TRUE(s.ok());
        s.engine.sendAll(setup);
        return withoutTimes(s.search(go));
    };
    const std::string eloMin = "setoption name UCI_Elo value " + std::to_string(ELO_MIN);
    const std::string eloMax = "setoption name UCI_Elo value " + std::to_string(ELO_MAX);
    const Lines weakest = run({LEVEL_ON, eloMin}, low);
    const Lines strongest = run({LEVEL_ON, eloMax}, high);
    ASSERT_NE(strongest, run({LEVEL_ON, eloMin}, high));
    struct Case {
        Lines setup;
        bool top;
    };
    const Case cases[] = {
        {{LEVEL_ON, "setoption name UCI_Elo value " + std::to_string(ELO_MIN - 1)}, false},
        {{LEVEL_ON, "setoption name UCI_Elo value -2000"}, false},
        {{LEVEL_ON, "setoption name UCI_Elo value strong"}, false},
        {{eloMin, "setoption name uci_limitstrength value TRUE"}, false},
        {{LEVEL_ON, "setoption name UCI_Elo value " + std::to_string(ELO_MAX + 1)}, true},
        {{LEVEL_ON, "setoption name UCI_Elo value 99999999999"}, true},
        {{eloMax, LEVEL_ON}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.setup, c.top ? high : low), c.top ? strongest : weakest) << c.setup.back();
    }
    // A level searches far less than its engine at full strength, which reaches for depth 30 on
    // this clock: it is stopped here after its first lines.
    Session full;
    ASSERT_TRUE(full.ok());
    full.engine.sendAll(low);
    const Lines head = full.engine.readUntil("info depth 12 ");
    full.engine.send("stop");
    full.engine.readUntil("bestmove ");
    EXPECT_LT(weakest.size(), head.size());
}

// With UCI_LimitStrength false, whatever UCI_Elo says, every line and move is today's: the
// same session with and without the options, on one line and on several, and pondering.
TEST(Level, OffIsTheFullStrengthEngine) {
    const Lines sessions[] = {
        {"position startpos", "go depth 10"},
        {"position fen " + std::string(MIDDLEGAME), "setoption name MultiPV value 3", "go depth 8"},
        {"position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "go nodes 100000"},
        {"setoption name Ponder value true", "position startpos moves e2e4 e7e5", "go depth 9 ponder",
         "ponderhit"},
    };
    const Lines off[] = {
        {},
        {"setoption name UCI_LimitStrength value false", "setoption name UCI_Elo value 1500"},
        {LEVEL_ON, "setoption name UCI_Elo value 1500", "setoption name UCI_LimitStrength value false"},
        {LEVEL_ON, "setoption name UCI_LimitStrength value 1"},
    };
    for (const Lines& session : sessions) {
        Lines first;
        for (const Lines& setup : off) {
            Session s;
            ASSERT_TRUE(s.ok());
            s.engine.sendAll(setup);
            const Lines out = withoutTimes(s.search(session));
            if (first.empty()) first = out;
            else EXPECT_EQ(out, first) << session.back() << " after " << setup.back();
        }
        EXPECT_GT(first.size(), 5u);
    }
}

// At the weakest level and at a middle one, over a few hundred positions: every answer is a
// legal move, and often enough not the move the engine plays at full strength.
TEST(Level, MovesAreLegalAndDifferFromFullStrength) {
    const std::vector<std::string> positions = variedPositions(150);
    Session full;
    ASSERT_TRUE(full.ok());
    std::vector<std::string> fullMoves;
    for (const std::string& p : positions) fullMoves.push_back(bestMoveOf(full.search({p, "go depth 7"})));
    for (const int elo : {ELO_MIN, (ELO_MIN + ELO_MAX) / 2}) {
        Session s;
        ASSERT_TRUE(s.ok());
        s.engine.sendAll({LEVEL_ON, "setoption name UCI_Elo value " + std::to_string(elo)});
        int differ = 0;
        auto pos = std::make_unique<Position>();
        for (size_t i = 0; i < positions.size(); i++) {
            const std::string move = bestMoveOf(s.search({positions[i], LONG_CLOCK}));
            setPositionOf(*pos, positions[i]);
            EXPECT_TRUE(legalMoveText(*pos, move)) << elo << ": " << positions[i] << " -> " << move;
            if (move != fullMoves[i]) differ++;
        }
        // A level that mostly plays the full engine's moves is no level.
        EXPECT_GE(differ, static_cast<int>(positions.size()) / 5) << elo;
    }
}

// A game between two levels, each move on the clock, in one process: `program` with its seed.
Lines playGame(Session& s, int plies) {
    s.engine.sendAll({"ucinewgame", "isready"});
    s.engine.readUntil("readyok");
    std::string moves;
    Lines played;
    for (int i = 0; i < plies; i++) {
        const std::string move = bestMoveOf(s.search({"position startpos moves" + moves, LONG_CLOCK}));
        if (move.empty() || move == "(none)") break;
        played.push_back(move);
        moves += " " + move;
    }
    return played;
}

// The engine built with a fixed seed replays its game at every new game and in every process;
// the shipped one draws a new seed for each game.
TEST(Level, ASeedGivesTheSameGameTwice) {
    const int plies = 40;
    const Lines setup = {LEVEL_ON, "setoption name UCI_Elo value " + std::to_string(ELO_MIN)};
    Lines first;
    for (int process = 0; process < 2; process++) {
        Session s(programPath("vexa-fixed-seed"));
        ASSERT_TRUE(s.ok());
        s.engine.sendAll(setup);
        for (int game = 0; game < 2; game++) {
            const Lines played = playGame(s, plies);
            ASSERT_GE(played.size(), 20u) << "a game this short shows little";
            if (first.empty()) first = played;
            else EXPECT_EQ(played, first) << "process " << process << ", game " << game;
        }
    }
    Session s;
    ASSERT_TRUE(s.ok());
    s.engine.sendAll(setup);
    const Lines one = playGame(s, plies);
    const Lines two = playGame(s, plies);
    EXPECT_NE(one, two);
    EXPECT_NE(one, first);
}

// At a level the features a GUI uses still work: pondering, MultiPV, threads, Chess960,
// analysis and the tables; every answer is legal and in the protocol's form.
TEST(Level, EveryFeatureWorksAtALevel) {
    const std::string tables = "setoption name SyzygyPath value " + sharedDir() + "/syzygy";
    const bool haveTables = std::filesystem::exists(sharedDir() + "/syzygy/probes.txt");
    const char* const LUCENA = "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1";
    const char* const CHESS960 = "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1";
    struct Case {
        const char* what;
        Lines setup;
        std::string position;
        Lines go;                   // the last one is answered by the best move
        std::set<std::string> lines;  // the multipv numbers the last depth shows; empty: none
        bool chess960 = false;
        bool needsTables = false;
    };
    const Case cases[] = {
        {"ponder, then ponderhit", {"setoption name Ponder value true"}, "position startpos moves e2e4",
         {"go ponder wtime 600000 btime 600000", "ponderhit"}, {}},
        {"ponder, then stop", {"setoption name Ponder value true"}, "position startpos moves d2d4",
         {"go ponder wtime 600000 btime 600000", "stop"}, {}},
        {"MultiPV 3", {"setoption name MultiPV value 3"}, "position fen " + std::string(MIDDLEGAME), {LONG_CLOCK},
         {"1", "2", "3"}},
        {"four threads", {"setoption name Threads value 4"}, "position fen " + std::string(MIDDLEGAME),
         {LONG_CLOCK}, {}},
        {"Chess960", {"setoption name UCI_Chess960 value true"}, "position fen " + std::string(CHESS960),
         {LONG_CLOCK}, {}, true},
        {"analysis", {}, "position fen " + std::string(MIDDLEGAME), {"go infinite", "stop"}, {}},
        {"short clock", {}, "position fen " + std::string(MIDDLEGAME), {"go wtime 30 btime 30"}, {}},
        {"tables", {tables}, "position fen " + std::string(LUCENA), {LONG_CLOCK}, {}, false, true},
    };
    for (const Case& c : cases) {
        if (c.needsTables && !haveTables) {
            std::cout << "[ SKIPPED  ] " << c.what << ": needs " << sharedDir() << "/syzygy/probes.txt\n";
            continue;
        }
        Session s;
        ASSERT_TRUE(s.ok());
        s.engine.sendAll({LEVEL_ON, "setoption name UCI_Elo value 1700"});
        s.engine.sendAll(c.setup);
        s.engine.send(c.position);
        for (size_t i = 0; i + 1 < c.go.size(); i++) s.engine.send(c.go[i]);
        if (c.go.size() > 1) {
            // The answer waits for the last command.
            std::string line;
            while (s.engine.readLine(line, 300)) EXPECT_FALSE(startsWith(line, "bestmove")) << c.what << ": " << line;
        }
        const Lines out = s.search({c.go.back()});
        ASSERT_FALSE(out.empty()) << c.what;
        std::set<std::string> multipv;
        for (const std::string& line : out) {
            const size_t at = line.find(" multipv ");
            if (at != std::string::npos) multipv.insert(line.substr(at + 9, line.find(' ', at + 9) - at - 9));
        }
        EXPECT_EQ(multipv, c.lines) << c.what;
        auto board = std::make_unique<Position>();
        Position& pos = *board;
        const std::string fen = c.position.find("fen ") != std::string::npos ? c.position.substr(13) : "";
        if (fen.empty()) setPositionOf(pos, c.position);
        else ASSERT_TRUE(setFromFen(pos, fen, c.chess960)) << c.what;
        const std::string move = bestMoveOf(out);
        EXPECT_TRUE(legalMoveText(pos, move)) << c.what << ": " << out.back();
        if (c.needsTables) {
            // The tables, here as well: the answer keeps the win.
            if (TbLargest() != 5) {
                testing::internal::CaptureStdout();
                InitTablebases(sharedDir() + "/syzygy");
                testing::internal::GetCapturedStdout();
            }
            makeMove(pos, parseMove(move, pos));
            int wdl = 0;
            ASSERT_TRUE(ProbeWdl(pos, wdl));
            unmakeMove(pos);
            EXPECT_EQ(wdl, -2) << "the tables' win kept: " << move;
            InitTablebases("<empty>");
        }
        const std::string ponder = ponderOf(out);
        if (!ponder.empty()) {
            makeMove(pos, parseMove(move, pos));
            EXPECT_TRUE(legalMoveText(pos, ponder)) << c.what << ": " << out.back();
        }
    }
}
