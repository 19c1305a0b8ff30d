// The console of the WebAssembly build. There is no terminal: the page's worker (or, under Node,
// vexa.js's reader of standard input) hands each line in through vexa_send_line, and the command
// loop reads them from std::cin as it would from a terminal. Output goes through the runtime's
// standard output, which the worker posts as one message a line.
#include <emscripten/emscripten.h>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

#include "platform/console.h"

namespace {

// The lines sent so far and not yet read. The runtime's thread writes, the command loop's thread
// waits for them.
class LineQueue : public std::streambuf {
public:
    void push(const char* text, size_t size) {
        {
            std::lock_guard<std::mutex> hold(lock);
            pending.append(text, size);
            pending += '\n';
        }
        ready.notify_one();
    }
    void close() {
        {
            std::lock_guard<std::mutex> hold(lock);
            closed = true;
        }
        ready.notify_one();
    }

protected:
    int_type underflow() override {
        std::unique_lock<std::mutex> hold(lock);
        ready.wait(hold, [this] { return !pending.empty() || closed; });
        if (pending.empty()) return traits_type::eof();
        reading.swap(pending);
        pending.clear();
        setg(reading.data(), reading.data(), reading.data() + reading.size());
        return traits_type::to_int_type(reading[0]);
    }

private:
    std::mutex lock;
    std::condition_variable ready;
    std::string pending, reading;
    bool closed = false;
};

LineQueue& input() {
    static LineQueue queue;
    return queue;
}

}  // namespace

// One line of input, without its line end.
extern "C" EMSCRIPTEN_KEEPALIVE void vexa_send_line(const char* text, int size) {
    if (size > 0) input().push(text, static_cast<size_t>(size));
    else input().push("", 0);
}

// The end of input: the command loop ends as it does at the end of a terminal's input.
extern "C" EMSCRIPTEN_KEEPALIVE void vexa_end_input() { input().close(); }

void PrepareConsole() { std::cin.rdbuf(&input()); }
