// Starting a program in the tests on Windows: CreateProcess with pipes, and a job object for
// the memory cap.
#include "childprocess.h"

#include <windows.h>

#include <chrono>

// Runs a child program with its standard input and output joined to pipes, and optionally caps its
// memory through a job object. The constructor does all the starting and reports failure only
// through started(), so a caller checks that first. Afterwards write() and closeInput() feed the
// child, read() polls its output against a deadline, and wait() collects the exit code. The
// handles are shared by all of these, with null meaning closed or never opened, and the destructor
// ends a child that wait() has not seen finish.
struct ChildProcess::Handles {
    HANDLE process = nullptr;
    HANDLE job = nullptr;
    HANDLE in = nullptr;
    HANDLE out = nullptr;
    bool started = false;
    bool ended = false;
};

namespace {

// One argument as the program's runtime splits its command line again.
std::string quoted(const std::string& arg) {
    // An empty argument still needs its quotes, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string q = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        // Backslashes are special only before a quote: a\"b becomes "a\\\"b", its one backslash
        // doubled plus one more to escape the quote. Before other characters the run is copied
        // unchanged.
        if (c == '"') backslashes = backslashes * 2 + 1;
        q.append(backslashes, '\\');
        backslashes = 0;
        q += c;
    }
    // A trailing run is doubled, otherwise its last backslash would escape the closing quote.
    q.append(backslashes * 2, '\\');
    return q + "\"";
}

// Nulling the handle makes a second call do nothing, so closeInput() followed by the destructor
// does not close it twice.
void closeHandle(HANDLE& h) {
    if (h != nullptr) CloseHandle(h);
    h = nullptr;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, size_t memoryLimit,
                           const std::string& errorFile)
    : h_(std::make_unique<Handles>()) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    if (!CreatePipe(&childIn, &h_->in, &inherit, 0)) return;
    if (!CreatePipe(&h_->out, &childOut, &inherit, 0)) {
        CloseHandle(childIn);
        closeHandle(h_->in);
        return;
    }
    // Only the child's ends are inherited.
    SetHandleInformation(h_->in, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(h_->out, HANDLE_FLAG_INHERIT, 0);
    HANDLE childErr = nullptr;
    if (!errorFile.empty()) {
        childErr = CreateFileA(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (childErr == INVALID_HANDLE_VALUE) {
            CloseHandle(childIn);
            CloseHandle(childOut);
            closeHandle(h_->in);
            closeHandle(h_->out);
            return;
        }
    }

    std::string commandLine = quoted(program);
    for (const std::string& a : args) commandLine += " " + quoted(a);
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childIn;
    si.hStdOutput = childOut;
    // STARTF_USESTDHANDLES replaces all three streams at once, so without an error file the child
    // is handed this process's own standard error.
    si.hStdError = childErr != nullptr ? childErr : GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    // Suspended, so that the job's cap holds from the first instruction.
    BOOL ok = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                             nullptr, nullptr, &si, &pi);
    // This process must drop its copies of the child's ends. While it held childOut open, the
    // output pipe would never break and read() could not see the end.
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (childErr != nullptr) CloseHandle(childErr);
    if (!ok) {
        closeInput();
        return;
    }
    // Zero means no cap, and then no job is created.
    if (memoryLimit != 0) {
        h_->job = CreateJobObjectA(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
        limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        limit.ProcessMemoryLimit = memoryLimit;
        if (h_->job == nullptr ||
            !SetInformationJobObject(h_->job, JobObjectExtendedLimitInformation, &limit, sizeof(limit)) ||
            !AssignProcessToJobObject(h_->job, pi.hProcess)) {
            // The child is still suspended here, so it ends without having run any of its own
            // code.
            TerminateProcess(pi.hProcess, 1);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
            closeInput();
            return;
        }
    }
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    h_->process = pi.hProcess;
    h_->started = true;
}

ChildProcess::~ChildProcess() {
    closeInput();
    if (h_->process != nullptr) {
        if (!h_->ended) {
            // Reached when wait() was never called or timed out; waiting after the kill means the
            // process is gone before its handles are closed.
            TerminateProcess(h_->process, 1);
            WaitForSingleObject(h_->process, INFINITE);
        }
        CloseHandle(h_->process);
    }
    closeHandle(h_->job);
    closeHandle(h_->out);
}

bool ChildProcess::started() const { return h_->started; }

bool ChildProcess::write(const std::string& bytes) {
    if (h_->in == nullptr) return false;
    DWORD written = 0;
    return WriteFile(h_->in, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

void ChildProcess::closeInput() { closeHandle(h_->in); }

void ChildProcess::closeOutput() { closeHandle(h_->out); }

// Returns the byte count, 0 at the end of output and -1 on timeout. The pipe is peeked before the
// clock is checked, so a timeout of 0 still picks up data already there.
long ChildProcess::read(char* buffer, size_t size, int timeoutMs) {
    if (h_->out == nullptr) return 0;
    // Anonymous pipes cannot be waited on, so the pipe is peeked until data or its end arrives.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(h_->out, nullptr, 0, nullptr, &available, nullptr)) return 0;
        if (available > 0) break;
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        Sleep(1);
    }
    DWORD got = 0;
    // Data is known to be waiting, so this returns at once with at most `size` bytes; the rest
    // stays for the next call.
    if (!ReadFile(h_->out, buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
    return static_cast<long>(got);
}

bool MemoryLimitHolds() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Wine's ntdll exports this function and Windows' own does not, so the result is false under
    // Wine.
    return ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr;
}

int ChildProcess::wait(int timeoutMs) {
    if (h_->process == nullptr) return -1;
    // A timeout leaves `ended` unset, so wait() can be called again and the destructor still
    // terminates the child.
    if (WaitForSingleObject(h_->process, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return -1;
    h_->ended = true;
    DWORD code = 0;
    GetExitCodeProcess(h_->process, &code);
    // Exception codes (0xC0000005 and the like) are how a fault ends a process here.
    return code >= 0xC0000000u ? -2 : static_cast<int>(code);
}

bool ChildProcess::sendSignal(int) { return false; }
