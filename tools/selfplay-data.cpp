// vexa-selfplay-data: the two ends of a self-play data run; tools/selfplay.sh plays the games
// in between with uci-match.
//
//   vexa-selfplay-data openings --book FILE --count N --seed S --out FILE [--plies 2] [--window 100]
//   vexa-selfplay-data extract --pgn FILE --seed S --out FILE [--per-game 12]
//
// openings: N distinct starts, each a line of the balanced book followed by --plies random legal
// moves, kept when the quiescence score of the result is within --window centipawns and the side
// to move has a legal move and is not in check.
//
// extract: the "games.fen" lines of the games in the PGN file. A game's eligible positions are
// those reached by its played moves (the opening itself is not one) that are not in check, not
// reached by a capture or a promotion, not the game's end, and quiet: the quiescence search
// leaves their static evaluation unchanged. Of those, at most --per-game are kept, one drawn from
// each of --per-game equal parts of the game. Every line is labelled with the game's result. A
// position is kept once (first four FEN fields), lone king against rook or queen with a drawn
// label is dropped (a failed conversion, not a draw), and the lines are shuffled.
//
// Both are deterministic for a given seed and input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "platform/console.h"
#include "search/engine.h"
#include "search/quiescence.h"
#include "search/tt.h"
#include "tools/format.h"
#include "tuner/tuner.h"
#include "uci/arguments.h"

namespace {

// The quiescence search needs a table; a small one, cleared for every position, keeps one
// position's entries from deciding another's.
constexpr int64_t QUIET_TT_ENTRIES = 4096;

struct Options {
    std::string mode, book, pgn, out;
    uint64_t seed = 1;
    int count = 0;
    int plies = 2;
    int window = 100;
    int perGame = 12;
};

constexpr size_t OPENINGS_FORM = 0;

ProgramDescription selfplayDataProgram() {
    const Options defaults;
    const Argument seed = OptionArgument("--seed", "S", "the random seed: the same seed and input give the same file")
                              .integer(0, INT64_MAX)
                              .mandatory();
    const Argument out = OptionArgument("--out", "FILE", "the file to write").mandatory();
    ProgramDescription program;
    program.name = VEXA_TOOL_NAME;
    program.about = std::string(VEXA_TOOL_NAME) +
                    ": the two ends of a self-play data run; tools/selfplay.sh plays the games\n"
                    "between them.\n";
    program.forms = {
        CommandForm{"openings",
                    "N distinct starts, each a line of the book followed by random legal moves, kept\n"
                    "when the quiescence score is within the window and the side to move may move\n"
                    "and is not in check",
                    {OptionArgument("--book", "FILE", "the balanced book, one position a line").mandatory(),
                     OptionArgument("--count", "N", "how many starts").integer(1, INT32_MAX).mandatory(), seed, out,
                     OptionArgument("--plies", "N",
                                    "random moves after the book line (default " + std::to_string(defaults.plies) + ")")
                         .integer(0, 1000),
                     OptionArgument("--window", "CP",
                                    "the largest quiescence score kept, in centipawns (default " +
                                        std::to_string(defaults.window) + ")")
                         .integer(1, INT32_MAX)}},
        CommandForm{"extract",
                    "the games.fen lines of the games in a PGN file: quiet positions reached by\n"
                    "the played moves, spread over each game and labelled with its result",
                    {OptionArgument("--pgn", "FILE", "the games").mandatory(), seed, out,
                     OptionArgument("--per-game", "N",
                                    "the most positions kept from a game (default " +
                                        std::to_string(defaults.perGame) + ")")
                         .integer(1, INT32_MAX)}},
    };
    return program;
}

Options readOptions(const CommandLine& given) {
    Options o;
    o.mode = given.form == OPENINGS_FORM ? "openings" : "extract";
    o.book = given.text("--book");
    o.pgn = given.text("--pgn");
    o.out = given.text("--out");
    o.seed = static_cast<uint64_t>(given.integer("--seed", 1));
    o.count = static_cast<int>(given.integer("--count", o.count));
    o.plies = static_cast<int>(given.integer("--plies", o.plies));
    o.window = static_cast<int>(given.integer("--window", o.window));
    o.perGame = static_cast<int>(given.integer("--per-game", o.perGame));
    return o;
}

// In generateAll's order, in check too (not generateLegal's): the random plies pick by
// index, and the openings written must stay the ones drawn so far.
std::vector<Move> legalMoves(Position& pos) {
    MoveList list;
    generateAll(pos, list);
    std::vector<Move> legal;
    for (uint64_t i = 0; i < list.count; i++)
        if (makeMove(pos, list.entries[i].move)) {
            unmakeMove(pos);
            legal.push_back(list.entries[i].move);
        }
    return legal;
}

// The FEN text of the position; the en-passant square only when the capture is legal.
std::string fenOf(Position& pos, int fullmove) {
    static const char Letters[] = "  PpNnBbRrQqKk";
    std::string fen;
    for (int row = 0; row < 8; row++) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const int piece = pos.board[row * 8 + file];
            if (piece == 0) {
                empty++;
                continue;
            }
            if (empty) fen += static_cast<char>('0' + empty), empty = 0;
            fen += Letters[piece];
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (row < 7) fen += '/';
    }
    fen += pos.sideToMove == WHITE ? " w " : " b ";
    std::string castling;
    for (int right = 0; right < 4; right++)
        if (pos.castling & CastlingRightBits[right]) castling += "KQkq"[right];
    fen += castling.empty() ? "-" : castling;
    std::string ep = "-";
    if (pos.epSquare != NO_SQUARE)
        for (Move m : legalMoves(pos))
            if (toSquare(m) == pos.epSquare && typeOf(pieceOf(m)) == 2) ep = squareName(pos.epSquare);
    fen += ' ' + ep + ' ' + std::to_string(pos.fifty) + ' ' + std::to_string(fullmove);
    return fen;
}

std::string firstFourFields(const std::string& fen) {
    size_t at = 0;
    for (int k = 0; k < 4 && at != std::string::npos; k++) at = fen.find(' ', at + 1);
    return fen.substr(0, at);
}

// Searches positions for quietness on one engine.
struct QuietTester {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();

    QuietTester() {
        engine->limits = SearchLimits{};
        engine->limits.depthLimit = 1;  // no clock and no node limit stops it
    }
    // The quiescence score of the position, from the side to move's view.
    int score(const std::string& fen, int* staticEval = nullptr) {
        Engine& e = *engine;
        setFromFen(e.position, fen);
        ClearTT();
        e.nodes.store(0);
        e.flags.store(0);
        const int s = Quiescence(e, -SCORE_INF, SCORE_INF, 0);
        if (staticEval) *staticEval = Evaluate(e.position, *e.attackMap, e.position.pawnTable);
        return s;
    }
    bool quiet(const std::string& fen) {
        int eval;
        return score(fen, &eval) == eval;
    }
};

// The move counters that follow the first four fields, or 0 and 1.
void countersOf(const std::string& line, int& fifty, int& fullmove) {
    std::istringstream in(line);
    std::string field;
    for (int k = 0; k < 4; k++) in >> field;
    fifty = 0;
    fullmove = 1;
    if (!(in >> fifty >> fullmove)) fifty = 0, fullmove = 1;
}

int makeOpenings(const Options& o) {
    std::vector<std::string> book;
    {
        std::ifstream in(o.book);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] != '#') book.push_back(line);
        }
    }
    if (book.empty()) {
        WriteText(Formatted("no openings in %s\n", o.book.c_str()));
        return 1;
    }
    std::mt19937_64 gen(o.seed);
    QuietTester tester;
    auto pos = std::make_unique<Position>();
    std::unordered_set<std::string> seen;
    std::ofstream out(o.out);
    int written = 0;
    int64_t tries = 0;
    for (; written < o.count && tries < 100 * static_cast<int64_t>(o.count); tries++) {
        const std::string& line = book[UniformBelow(gen, static_cast<uint32_t>(book.size()))];
        int fifty, fullmove;
        countersOf(line, fifty, fullmove);
        std::istringstream fields(line);
        std::string fen, field;
        for (int k = 0; k < 4 && fields >> field; k++) fen += (k ? " " : "") + field;
        if (!setFromFen(*pos, fen + " " + std::to_string(fifty) + " " + std::to_string(fullmove)))
            return 1;
        bool ended = false;
        for (int p = 0; p < o.plies && !ended; p++) {
            const std::vector<Move> legal = legalMoves(*pos);
            if (legal.empty()) {
                ended = true;
                break;
            }
            if (pos->sideToMove == BLACK) fullmove++;
            makeMove(*pos, legal[UniformBelow(gen, static_cast<uint32_t>(legal.size()))]);
        }
        if (ended || inCheck(*pos) || legalMoves(*pos).empty()) continue;
        const std::string result = fenOf(*pos, fullmove);
        if (std::abs(tester.score(result)) > o.window) continue;
        if (!seen.insert(firstFourFields(result)).second) continue;
        out << result << '\n';
        written++;
    }
    out.flush();
    WriteText(Formatted("openings: %d written to %s after %lld tries\n", written, o.out.c_str(),
                        static_cast<long long>(tries)));
    return out && written == o.count ? 0 : 1;
}

struct Game {
    long round = 0;  // uci-match's game number; games finish out of order
    std::string fen = START_FEN;
    std::string result;
    std::vector<std::string> moves;
};

// Reads the games of a PGN file: the FEN and Result tags and the move text, without comments,
// variations, move numbers and the result.
std::vector<Game> readPgn(const std::string& path) {
    std::vector<Game> games;
    std::ifstream in(path);
    Game game;
    bool inMoves = false;
    int comment = 0;
    auto tag = [](const std::string& line, const std::string& name) -> std::string {
        const std::string open = "[" + name + " \"";
        if (line.rfind(open, 0) != 0) return "";
        const size_t close = line.find('"', open.size());
        return close == std::string::npos ? "" : line.substr(open.size(), close - open.size());
    };
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (comment == 0 && !line.empty() && line[0] == '[') {
            if (inMoves) {
                games.push_back(game);
                game = Game{};
                inMoves = false;
            }
            if (std::string v = tag(line, "FEN"); !v.empty()) game.fen = v;
            if (std::string v = tag(line, "Result"); !v.empty()) game.result = v;
            if (std::string v = tag(line, "Round"); !v.empty()) game.round = std::atol(v.c_str());
            continue;
        }
        std::string word;
        for (size_t i = 0; i <= line.size(); i++) {
            const char c = i < line.size() ? line[i] : ' ';
            if (c == '{' || c == '(') comment++;
            if (comment > 0) {
                if (c == '}' || c == ')') comment--;
                continue;
            }
            if (c != ' ' && c != '\t') {
                word += c;
                continue;
            }
            if (word.empty()) continue;
            inMoves = true;
            const size_t dot = word.find_last_of('.');
            if (dot != std::string::npos) word = word.substr(dot + 1);
            if (!word.empty() && word != "1-0" && word != "0-1" && word != "1/2-1/2" && word != "*")
                game.moves.push_back(word);
            word.clear();
        }
    }
    if (inMoves || !game.moves.empty()) games.push_back(game);
    std::stable_sort(games.begin(), games.end(),
                     [](const Game& a, const Game& b) { return a.round < b.round; });
    return games;
}

// Only two kings and one rook or queen on the board.
bool loneKingAgainstMajor(const Position& pos) {
    int pieces = 0, majors = 0;
    for (int s = 0; s < 64; s++) {
        const int t = typeOf(pos.board[s]);
        if (pos.board[s] == 0) continue;
        pieces++;
        if (t == 8 || t == 10) majors++;
    }
    return pieces == 3 && majors == 1;
}

int extract(const Options& o) {
    const std::vector<Game> games = readPgn(o.pgn);
    QuietTester tester;
    auto pos = std::make_unique<Position>();
    std::unordered_set<std::string> seen;
    std::vector<std::string> lines;
    size_t skippedGames = 0, badMoves = 0, eligibleTotal = 0, kingMajorDraws = 0, repeats = 0;
    for (size_t g = 0; g < games.size(); g++) {
        const Game& game = games[g];
        const char label = game.result == "1-0" ? '1' : game.result == "0-1" ? '0'
                           : game.result == "1/2-1/2" ? '=' : 0;
        if (!label || !setFromFen(*pos, game.fen)) {
            skippedGames++;
            continue;
        }
        int fifty, fullmove;
        countersOf(game.fen, fifty, fullmove);
        struct Candidate {
            std::string fen;
            bool kingMajor;
        };
        std::vector<Candidate> eligible;
        bool broken = false;
        for (size_t i = 0; i < game.moves.size(); i++) {
            const Move m = parseMove(game.moves[i], *pos);
            if (m == MOVE_NONE) {
                broken = true;
                break;
            }
            if (pos->sideToMove == BLACK) fullmove++;
            makeMove(*pos, m);
            if (pos->undoCount > UNDO_CAPACITY / 2) compactUndoStack(*pos, 128);
            // The game's last position is where it ended.
            if (i + 1 == game.moves.size() || isTactical(m) || inCheck(*pos)) continue;
            const std::string fen = fenOf(*pos, fullmove);
            if (!tester.quiet(fen)) continue;
            eligible.push_back({fen, loneKingAgainstMajor(*pos)});
        }
        if (broken) {
            badMoves++;
            continue;
        }
        eligibleTotal += eligible.size();
        std::mt19937_64 gen(o.seed * 1000003 + g);
        const size_t n = eligible.size(), parts = static_cast<size_t>(o.perGame);
        for (size_t k = 0; k < std::min(n, parts); k++) {
            size_t pick = k;
            if (n > parts) {
                const size_t from = k * n / parts, to = (k + 1) * n / parts;
                pick = from + UniformBelow(gen, static_cast<uint32_t>(to - from));
            }
            const Candidate& c = eligible[pick];
            if (label == '=' && c.kingMajor) {
                kingMajorDraws++;
                continue;
            }
            if (!seen.insert(firstFourFields(c.fen)).second) {
                repeats++;
                continue;
            }
            lines.push_back(std::string(1, label) + ' ' + c.fen);
        }
    }
    std::mt19937 gen(static_cast<uint32_t>(o.seed));
    for (size_t i = 1; i < lines.size(); i++) {
        const size_t j = UniformBelow(gen, static_cast<uint32_t>(i + 1));
        if (j != i) std::swap(lines[i], lines[j]);
    }
    std::ofstream out(o.out);
    for (const std::string& l : lines) out << l << '\n';
    out.flush();
    WriteText(Formatted("games: %zu read, %zu without a result or with a bad FEN, %zu with an unreadable "
                        "move\n",
                        games.size(), skippedGames, badMoves));
    WriteText(Formatted("positions: %zu quiet eligible, %zu written to %s (%zu repeats and %zu drawn lone "
                        "king against rook or queen dropped)\n",
                        eligibleTotal, lines.size(), o.out.c_str(), repeats, kingMajorDraws));
    return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const ProgramDescription program = selfplayDataProgram();
    const CommandLine given = ParseCommandLine(program, argc, argv);
    if (const int status = AnswerCommandLine(program, given); status != COMMAND_LINE_RUNS) return status;
    const Options opt = readOptions(given);
    initBitboards();
    initKeys();
    InitParams();
    SearchOutputQuiet = true;
    if (!AllocateTT(QUIET_TT_ENTRIES)) return 1;
    return opt.mode == "openings" ? makeOpenings(opt) : extract(opt);
}
