// The console on Linux.
#include "platform/console.h"

#include <signal.h>

// A write to a pipe nobody reads any more fails with EPIPE instead of killing the process with
// SIGPIPE, so that the process can clean up and end as at quit (see WriteText).
void PrepareConsole() { signal(SIGPIPE, SIG_IGN); }
