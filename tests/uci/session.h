// A session with the real program, as a GUI holds one: its banner read, the searches' lines
// collected, quit at the end.
#pragma once

#include <regex>
#include <string>

#include "engineprocess.h"

// A started program whose banner has been read, with a few helpers a GUI's session needs.
class Session {
public:
    explicit Session(const std::string& program = programPath("vexa")) : engine(0, program) {
        std::string first;
        ok_ = engine.started() && engine.readLine(first) && first == "Vexa " VEXA_PROJECT_VERSION " by Tarnwick";
        EXPECT_TRUE(ok_) << "no banner";
    }
    ~Session() {
        engine.send("quit");
        EXPECT_EQ(engine.waitExit(), 0);
    }
    bool ok() const { return ok_; }

    // The lines until the best move, which is the last.
    Lines search(const Lines& commands) {
        engine.sendAll(commands);
        return engine.readUntil("bestmove ");
    }

    // The lines up to the first that matches; fails the test on a best move before it.
    Lines until(const std::regex& pattern) {
        Lines lines;
        std::string line;
        while (engine.readLine(line)) {
            EXPECT_FALSE(startsWith(line, "bestmove")) << "a best move before ponderhit or stop: " << line;
            lines.push_back(line);
            if (std::regex_match(line, pattern) || startsWith(line, "bestmove")) return lines;
        }
        ADD_FAILURE() << "no line matching the pattern after " << lines.size() << " lines";
        return lines;
    }

    // The lines that come within `ms` milliseconds; fails the test on a best move.
    Lines quietFor(int ms) {
        Lines lines;
        std::string line;
        while (engine.readLine(line, ms)) {
            EXPECT_FALSE(startsWith(line, "bestmove")) << "a best move before ponderhit or stop: " << line;
            lines.push_back(line);
        }
        return lines;
    }

    EngineProcess engine;

private:
    bool ok_ = false;
};
