// The real program driven through pipes. Every read has a deadline, so a hang fails the
// test instead of blocking it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using Lines = std::vector<std::string>;

constexpr int TIMEOUT_MS = 30000;

inline bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

class EngineProcess {
public:
    // A non-zero limit caps the program's address space, to make allocations fail; a file name
    // in `errorFile` receives what the program writes to standard error.
    explicit EngineProcess(rlim_t addressLimit = 0, const char* program = VEXA_BINARY_DIR "/vexa",
                           const std::string& errorFile = "") {
        signal(SIGPIPE, SIG_IGN);
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[0]);
            close(toChild[1]);
            close(fromChild[0]);
            close(fromChild[1]);
            if (!errorFile.empty()) {
                int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (err < 0) _exit(126);
                dup2(err, 2);
                close(err);
            }
            if (addressLimit != 0) {
                rlimit limit{addressLimit, addressLimit};
                setrlimit(RLIMIT_AS, &limit);
            }
            execl(program, "vexa", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
    }

    ~EngineProcess() {
        closeInput();
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    bool started() const { return pid_ > 0 && in_ >= 0 && out_ >= 0; }

    void send(const std::string& line) {
        std::string text = line + "\n";
        if (in_ < 0) return;
        EXPECT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size())) << line;
    }
    void sendAll(const Lines& lines) {
        for (const std::string& l : lines) send(l);
    }

    void closeInput() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }

    // One line without its newline; false at the end of output or when the deadline passes.
    bool readLine(std::string& line, int timeoutMs = TIMEOUT_MS) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return true;
            }
            if (eof_) return false;
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) continue;
            char chunk[4096];
            ssize_t n = read(out_, chunk, sizeof(chunk));
            if (n <= 0) {
                eof_ = true;
            } else {
                buffer_.append(chunk, static_cast<size_t>(n));
            }
        }
    }

    // The lines up to and including the first that begins with `prefix`; the test fails when
    // output ends or the deadline passes first.
    Lines readUntil(const std::string& prefix, int timeoutMs = TIMEOUT_MS) {
        Lines lines;
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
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

    // The exit status, -1 when the process has not ended in time, -2 when a signal ended it.
    int waitExit(int timeoutMs = TIMEOUT_MS) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    bool eof_ = false;
    bool reaped_ = false;
    std::string buffer_;
};

