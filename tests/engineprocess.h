// The real program driven through pipes. Every read has a deadline, so a hang fails the
// test instead of blocking it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "childprocess.h"
#include "testutil.h"

using Lines = std::vector<std::string>;

constexpr int TIMEOUT_MS = 30000;

inline bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

class EngineProcess {
public:
    // A non-zero limit caps the program's memory, to make allocations fail; a file name in
    // `errorFile` receives what the program writes to standard error.
    explicit EngineProcess(size_t memoryLimit = 0, const std::string& program = programPath("vexa"),
                           const std::string& errorFile = "")
        : child_(program, {}, memoryLimit, errorFile) {}

    bool started() const { return child_.started(); }

    void send(const std::string& line) {
        if (!inputOpen_) return;
        EXPECT_TRUE(child_.write(line + "\n")) << line;
    }
    void sendAll(const Lines& lines) {
        for (const std::string& l : lines) send(l);
    }

    void closeInput() {
        child_.closeInput();
        inputOpen_ = false;
    }

    // The GUI gone from the program's output: what it has not read yet is lost, and every
    // later read finds the end of output.
    void closeOutput() {
        child_.closeOutput();
        buffer_.clear();
        eof_ = true;
    }

    // One line without its line end; false at the end of output or when the deadline passes.
    bool readLine(std::string& line, int timeoutMs = TIMEOUT_MS) {
        const std::string end = TEXT_LINE_END;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                // The line keeps anything but the one line end the system writes, so a stray
                // carriage return shows.
                size_t cut = nl + 1 >= end.size() && buffer_.compare(nl + 1 - end.size(), end.size(), end) == 0
                                 ? nl + 1 - end.size()
                                 : nl;
                line = buffer_.substr(0, cut);
                buffer_.erase(0, nl + 1);
                return true;
            }
            if (eof_) return false;
            const int left = msLeft(deadline);
            if (left <= 0) return false;
            char chunk[4096];
            long n = child_.read(chunk, sizeof(chunk), left);
            if (n == 0) eof_ = true;
            if (n > 0) buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    static int msLeft(std::chrono::steady_clock::time_point deadline) {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    }

    // The lines up to and including the first that begins with `prefix`; the test fails when
    // output ends or the deadline passes first.
    Lines readUntil(const std::string& prefix, int timeoutMs = TIMEOUT_MS) {
        Lines lines;
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const int left = msLeft(deadline);
            if (left <= 0 || !readLine(line, left)) {
                ADD_FAILURE() << "no line beginning '" << prefix << "' after " << lines.size() << " lines";
                return lines;
            }
            lines.push_back(line);
            if (startsWith(line, prefix)) return lines;
        }
    }

    // Everything until the program closes its output.
    Lines readToEnd(int timeoutMs = TIMEOUT_MS) {
        Lines lines;
        std::string line;
        while (readLine(line, timeoutMs)) lines.push_back(line);
        EXPECT_TRUE(eof_) << "output did not end";
        if (!buffer_.empty()) lines.push_back(buffer_);
        return lines;
    }

    // The same, with one deadline for all of it: a search that goes on writing cannot hold
    // the test for longer.
    Lines readToEndWithin(int timeoutMs) {
        Lines lines;
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const int left = msLeft(deadline);
            if (left <= 0 || !readLine(line, left)) break;
            lines.push_back(line);
        }
        EXPECT_TRUE(eof_) << "output did not end";
        if (eof_ && !buffer_.empty()) lines.push_back(buffer_);
        return lines;
    }

    // The exit status, -1 when the process has not ended in time, -2 when a signal or a fault
    // ended it.
    int waitExit(int timeoutMs = TIMEOUT_MS) { return child_.wait(timeoutMs); }
    // False where the system has no signals.
    bool sendSignal(int sig) { return child_.sendSignal(sig); }

private:
    ChildProcess child_;
    bool inputOpen_ = true;
    bool eof_ = false;
    std::string buffer_;
};
