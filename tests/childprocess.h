// A program started with its standard input and output on pipes: the one place the tests know
// how a process is started on each system (childprocess_posix.cpp, childprocess_windows.cpp).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "testutil.h"

class ChildProcess {
public:
    // A non-zero limit caps the memory the program may take, to make allocations fail; a file
    // name in `errorFile` receives what the program writes to standard error.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, size_t memoryLimit = 0,
                 const std::string& errorFile = "");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const;
    // False when the program no longer reads.
    bool write(const std::string& bytes);
    void closeInput();
    // Stops reading the program's output, as a GUI that goes away does: its writes then fail.
    void closeOutput();
    // Up to `size` bytes of output: their count, 0 at the end of output, -1 when nothing
    // arrived within the time.
    long read(char* buffer, size_t size, int timeoutMs);
    // The exit status; -1 when the program has not ended in time, -2 when a signal or a fault
    // ended it.
    int wait(int timeoutMs);
    // Sends the program a signal (SIGTERM, SIGINT, ...); false where the system has none.
    bool sendSignal(int sig);

private:
    struct Handles;
    std::unique_ptr<Handles> h_;
};

// Whether the memory cap above takes effect here (Wine ignores a job's memory limit).
bool MemoryLimitHolds();

// The rest of a program's output, with the system's line ends read as "\n".
std::string ReadToEnd(ChildProcess& child);

// Runs a program to its end: its standard output, with the system's line ends read as "\n",
// and its exit status (-1 when it could not be run).
struct ProgramRun {
    std::string output;
    int status = -1;
};
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args);
