// printf's formatting for the developer programs, whose text then goes out through the console
// (platform/console.h) like every other text of Vexa's. The text is written as formatted, so a path
// or a FEN that the program echoes keeps every byte it was given.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

// The compiler checks every format against its values. MinGW's C library formats as glibc's
// does (%zu, %lld), a rule that its own headers name apart from Microsoft's "printf".
#ifdef __MINGW_PRINTF_FORMAT
#define VEXA_PRINTF_RULE __MINGW_PRINTF_FORMAT
#else
#define VEXA_PRINTF_RULE printf
#endif

[[gnu::format(VEXA_PRINTF_RULE, 1, 2)]] inline std::string Formatted(const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}
