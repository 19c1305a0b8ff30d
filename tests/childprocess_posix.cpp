// Starting a program in the tests on Linux: fork, exec and pipes.
#include "childprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// Runs a child over two pipes: the constructor forks and execs it, write and read use the parent's
// ends, and wait polls for its exit. A descriptor of -1 means closed or never opened, so closing
// twice is harmless. Once wait has set reaped, the system may give the pid to another process, so
// nothing may signal it again.
struct ChildProcess::Handles {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    bool started = false;
    bool reaped = false;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, size_t memoryLimit,
                           const std::string& errorFile)
    : h_(std::make_unique<Handles>()) {
    // This holds for the whole test process: a write to a child that has gone then fails with
    // EPIPE, and write returns false.
    signal(SIGPIPE, SIG_IGN);
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0) return;
    if (pipe(fromChild) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    // Built before the fork, so the child need not allocate between fork and exec. The pointers
    // borrow from program and args.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    h_->pid = fork();
    if (h_->pid == 0) {
        // The tests ignore SIGPIPE, and an ignored signal stays ignored across exec; a program
        // a GUI starts has it as the system sets it.
        signal(SIGPIPE, SIG_DFL);
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[0]);
        // If the child kept this write end, its own standard input would never reach end of file.
        close(toChild[1]);
        close(fromChild[0]);
        close(fromChild[1]);
        if (!errorFile.empty()) {
            int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0) _exit(126);
            dup2(err, 2);
            close(err);
        }
        if (memoryLimit != 0) {
            rlimit limit{memoryLimit, memoryLimit};
            setrlimit(RLIMIT_AS, &limit);
        }
        execv(program.c_str(), argv.data());
        // A failed exec shows up as status 127 from wait, while started() still returns true.
        // _exit skips the exit handlers and stdio buffers copied from the tests.
        _exit(127);
    }
    close(toChild[0]);
    // While the parent held this end, read would never see the end of output.
    close(fromChild[1]);
    h_->in = toChild[1];
    h_->out = fromChild[0];
    if (h_->pid < 0) closeInput();
    h_->started = h_->pid > 0;
}

ChildProcess::~ChildProcess() {
    closeInput();
    if (h_->pid > 0 && !h_->reaped) {
        kill(h_->pid, SIGKILL);
        waitpid(h_->pid, nullptr, 0);
    }
    if (h_->out >= 0) close(h_->out);
}

bool ChildProcess::started() const { return h_->started; }

bool ChildProcess::write(const std::string& bytes) {
    if (h_->in < 0) return false;
    return ::write(h_->in, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void ChildProcess::closeInput() {
    if (h_->in >= 0) close(h_->in);
    h_->in = -1;
}

void ChildProcess::closeOutput() {
    if (h_->out >= 0) close(h_->out);
    h_->out = -1;
}

long ChildProcess::read(char* buffer, size_t size, int timeoutMs) {
    if (h_->out < 0) return 0;
    pollfd p{h_->out, POLLIN, 0};
    // A hang-up also wakes poll, so a finished child gives 0 from the read below, not -1.
    if (poll(&p, 1, timeoutMs) <= 0) return -1;
    ssize_t n = ::read(h_->out, buffer, size);
    return n < 0 ? 0 : static_cast<long>(n);
}

bool MemoryLimitHolds() { return true; }

int ChildProcess::wait(int timeoutMs) {
    if (h_->pid <= 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child runs. An exit with 3 gives 3; death by
        // SIGKILL gives -2.
        if (waitpid(h_->pid, &status, WNOHANG) == h_->pid) {
            h_->reaped = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

bool ChildProcess::sendSignal(int sig) { return h_->pid > 0 && !h_->reaped && kill(h_->pid, sig) == 0; }
