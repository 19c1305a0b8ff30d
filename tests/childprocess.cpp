/*
 * Drains a child's output through repeated timed reads, turns the system's line ends into "\n",
 * and wraps a whole run as start, close input, read, wait.
 */
#include "childprocess.h"

#include <string_view>

std::string ReadToEnd(ChildProcess& child) {
    std::string bytes;
    char chunk[4096];
    long n;
    while ((n = child.read(chunk, sizeof chunk, 600000)) > 0) bytes.append(chunk, static_cast<size_t>(n));
    const std::string_view end = TEXT_LINE_END;
    if (end == "\n") return bytes;
    std::string text;
    for (size_t i = 0; i < bytes.size(); i++) {
        if (bytes.compare(i, end.size(), end) == 0) {
            text += '\n';
            i += end.size() - 1;
        } else {
            text += bytes[i];
        }
    }
    return text;
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
    ProgramRun run;
    ChildProcess child(program, args);
    if (!child.started()) return run;
    child.closeInput();
    // Reading comes before waiting: a child blocked on a full output pipe would never exit.
    run.output = ReadToEnd(child);
    run.status = child.wait(600000);
    return run;
}
