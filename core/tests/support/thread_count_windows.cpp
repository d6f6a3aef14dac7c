/*
 * Counts the calling process's threads by walking a Toolhelp snapshot, and gives 0 if no snapshot
 * can be taken.
 */
#ifdef _WIN32

#include <windows.h>

#include <tlhelp32.h>

#include "thread_count.h"

namespace corvath::testing {

// The system-wide thread snapshot, filtered to this process.
std::size_t thread_count() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    const DWORD self = GetCurrentProcessId();
    std::size_t n = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless dwSize holds the size of the structure beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snap, &entry); more; more = Thread32Next(snap, &entry))
        if (entry.th32OwnerProcessID == self) ++n;
    CloseHandle(snap);
    return n;
}

}  // namespace corvath::testing

#endif  // _WIN32
