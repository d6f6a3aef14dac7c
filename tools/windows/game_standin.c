/* A stand-in for element\elementclient.exe in tools/windows/gui_check.sh: it
 * writes the folder it was started in and its whole command line, as UTF-8
 * lines, to started.txt beside itself, and ends. */
#include <windows.h>

static void write_utf8(HANDLE file, const wchar_t *text) {
    char buffer[4 * 32768];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
    DWORD written;
    if (n > 1) WriteFile(file, buffer, (DWORD)(n - 1), &written, NULL);
    WriteFile(file, "\r\n", 2, &written, NULL);
}

int wmain(void) {
    static wchar_t folder[32768], record[32768];
    if (!GetCurrentDirectoryW(32768, folder)) return 1;
    DWORD n = GetModuleFileNameW(NULL, record, 32768 - 16);
    if (n == 0 || n >= 32768 - 16) return 1;
    while (n > 0 && record[n - 1] != L'\\') --n;
    lstrcpyW(record + n, L"started.txt");
    HANDLE file = CreateFileW(record, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 1;
    write_utf8(file, folder);
    write_utf8(file, GetCommandLineW());
    CloseHandle(file);
    return 0;
}
