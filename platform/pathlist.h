// Lists of directories in one text, such as SyzygyPath.
#pragma once

// The separator of the system's own path lists: Windows paths hold a ':' after the drive letter.
constexpr char PathListSeparator() {
#ifdef _WIN32
    return ';';
#else
    return ':';
#endif
}

// Whether `ch` separates two directories of a list: ';' on every system, and the system's own
// separator as well.
constexpr bool IsPathListSeparator(char ch) { return ch == ';' || ch == PathListSeparator(); }
