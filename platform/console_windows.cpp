// The console on Windows.
#include "platform/console.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>

// Windows reads standard input in text mode, which ends the input at a Ctrl-Z byte; in binary
// mode every byte arrives, and the command loop drops the carriage return of a CR LF line end.
// Output stays in text mode, so lines end in CR LF as Windows programs' lines do.
void PrepareConsole() { _setmode(_fileno(stdin), _O_BINARY); }
