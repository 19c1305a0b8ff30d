// Large pages on Windows.
#include "platform/largepages.h"

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601  // GetLargePageMinimum
#endif
#include <windows.h>

namespace {

// Large pages need the "lock pages in memory" right switched on in the process token; without
// it, or on a system without large pages, plain pages serve.
bool largePagesAllowed() {
    if (GetLargePageMinimum() == 0) return false;
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool allowed = LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &privileges.Privileges[0].Luid) &&
                   AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                   GetLastError() == ERROR_SUCCESS;  // ERROR_NOT_ALL_ASSIGNED: the right is not held
    CloseHandle(token);
    return allowed;
}

}  // namespace

void* AllocateLargePages(size_t bytes) {
    static const bool large = largePagesAllowed();
    if (large) {
        const size_t page = GetLargePageMinimum();
        const size_t rounded = (bytes + page - 1) / page * page;
        void* block = VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
        if (block != nullptr) return block;
    }
    // Committed pages read as zero until written.
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void ReleaseLargePages(void* block, size_t) {
    if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}
