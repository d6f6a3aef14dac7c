// CreateProcessW, suspended until it sits in a job object that ends it when
// the job's last handle closes; the handles it inherits listed one by one.
#ifdef _WIN32

#include <windows.h>

#include <cwchar>
#include <map>
#include <memory>
#include <system_error>

#include "child_process.h"
#include "child_process_windows.h"
#include "corvath/platform/wide.h"

namespace corvath::testing {

using corvath::platform::narrow;
using corvath::platform::widen;

namespace {

std::system_error last_error(const std::string& what) {
    return std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// A handle closed on every path out of the constructor.
struct HandleCloser {
    void operator()(HANDLE h) const {
        // CreateFileW fails with INVALID_HANDLE_VALUE, other calls with null; unique_ptr by itself
        // skips only null.
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// An inheritable copy of one of the starter's standard handles, or none.
Handle inheritable_copy(DWORD which) {
    // The standard handle itself may not be inheritable, and a handle list takes only inheritable
    // ones. The copy leaves the starter's own handle as it was.
    HANDLE h = GetStdHandle(which);
    HANDLE copy = nullptr;
    if (h && h != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS))
        return Handle(copy);
    return Handle(nullptr);
}

// The file `path` opened, inheritable, for a child to write into.
Handle output_file(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Sharing for reading and writing lets a test read the file while the child still has it open.
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) throw last_error(narrow(path.native()));
    return file;
}

// Names of variables as Windows compares them: without regard to case or
// locale.
struct NameOrder {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        // Ignoring case makes "Path" and "PATH" one key, so a change to either spelling meets the
        // same variable.
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    }
};

// The starter's environment with the command's changes, as CreateProcessW
// takes it: NAME=VALUE entries in the order of their names, each ended by a
// null, and one more null after the last.
std::wstring environment_block(const Command& command) {
    std::map<std::wstring, std::wstring, NameOrder> vars;  // each entry by its name
    wchar_t* starter = GetEnvironmentStringsW();
    if (!starter) throw last_error("GetEnvironmentStrings");
    // Each step passes one entry and its null: in "A=1", "B=2" the entries begin at 0 and 4, and
    // the empty one at 8 ends the loop.
    for (const wchar_t* e = starter; *e; e += std::wcslen(e) + 1) {
        const std::wstring var = e;
        // The hidden "=C:=C:\folder" entries have names that begin with "=".
        vars.emplace(var.substr(0, var.find(L'=', 1)), var);
    }
    FreeEnvironmentStringsW(starter);
    // Removal comes first, so a name in both `unset` and `env` ends up set.
    for (const auto& name : command.unset) vars.erase(widen(name));
    for (const auto& [name, value] : command.env) vars[widen(name)] = widen(name + "=" + value);
    std::wstring block;
    for (const auto& [name, var] : vars) block += var + L'\0';
    // An empty block still needs two nulls, and the last line adds just one.
    if (vars.empty()) block += L'\0';
    return block + L'\0';
}

// The list has to be torn down before its memory goes, and that memory came from new char[].
struct AttributeListDeleter {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
        DeleteProcThreadAttributeList(list);
        delete[] reinterpret_cast<char*>(list);
    }
};

}  // namespace

std::wstring quote_argument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    // Backslashes count only before a quote: double those, and escape the quote.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // n backslashes before a quote become 2n + 1, so one backslash and a quote turn into three
        // and the quote. Before any other character they stay as they are.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

ChildProcess::ChildProcess(const Command& command) {
    const std::wstring exe = widen(detail::program_of(command));
    std::wstring command_line;
    for (const auto& a : command.args)
        command_line += (command_line.empty() ? L"" : L" ") + quote_argument(widen(a));
    const bool changed_environment = !command.env.empty() || !command.unset.empty();
    std::wstring environment = changed_environment ? environment_block(command) : L"";

    Handle in = inheritable_copy(STD_INPUT_HANDLE);
    Handle out;
    Handle err;
    // One handle for both streams gives them one file position, so neither overwrites the other's
    // output; it then also stands only once in the list below.
    const bool shared = command.err == command.out && !command.out.empty();
    if (!command.closed_streams) {
        out = command.out.empty() ? inheritable_copy(STD_OUTPUT_HANDLE) : output_file(command.out);
        if (!shared)
            err =
                command.err.empty() ? inheritable_copy(STD_ERROR_HANDLE) : output_file(command.err);
    }
    const HANDLE err_handle = shared ? out.get() : err.get();
    HANDLE inherited[3];
    DWORD count = 0;
    for (const Handle* h : {&in, &out, &err})
        if (h->get()) inherited[count++] = h->get();

    SIZE_T size = 0;
    // This first call is meant to fail: it only reports how many bytes the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter> attributes(
        reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(new char[size]));
    if (!InitializeProcThreadAttributeList(attributes.get(), 1, 0, &size)) {
        // Released first, so that the deleter does not tear down a list that was never set up.
        delete[] reinterpret_cast<char*>(attributes.release());
        throw last_error("InitializeProcThreadAttributeList");
    }
    // The attribute list keeps a pointer to `inherited`, which must therefore outlive it. An empty
    // handle list is not accepted, so with no handles inheritance is turned off in CreateProcessW
    // instead.
    if (count > 0 &&
        !UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited, count * sizeof(HANDLE), nullptr, nullptr))
        throw last_error("UpdateProcThreadAttribute");

    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) throw last_error("CreateJobObject");
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits))
        throw last_error("SetInformationJobObject");

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    // Set even when the handles are null: that is how closed_streams starts the child without
    // output and error.
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = in.get();
    si.StartupInfo.hStdOutput = out.get();
    si.StartupInfo.hStdError = err_handle;
    si.lpAttributeList = attributes.get();
    PROCESS_INFORMATION pi{};
    // Suspended, the child cannot run or start processes of its own before it is in the job.
    const DWORD flags = CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT |
                        (changed_environment ? CREATE_UNICODE_ENVIRONMENT : 0);
    // CreateProcessW may write into the command line, so it gets the string's own buffer. A null
    // environment means the starter's.
    if (!CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, count > 0, flags,
                        changed_environment ? environment.data() : nullptr,
                        command.dir.empty() ? nullptr : command.dir.c_str(), &si.StartupInfo, &pi))
        throw last_error(command.args.front());
    Handle thread(pi.hThread);
    Handle process(pi.hProcess);
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        // The error is kept before another call can replace it. The child is not in the job yet,
        // so closing the job would not end it.
        const std::system_error error = last_error("AssignProcessToJobObject");
        TerminateProcess(process.get(), 1);
        throw error;
    }
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        const std::system_error error = last_error("ResumeThread");
        TerminateJobObject(job.get(), 1);
        throw error;
    }
    id_ = static_cast<long>(pi.dwProcessId);
    // Ownership moves to the object only now that nothing can throw: the destructor does not run
    // for a constructor that failed.
    process_ = process.release();
    job_ = job.release();
}

void ChildProcess::close_handles() {
    // Closing the job ends whatever of it is left.
    CloseHandle(job_);
    CloseHandle(process_);
}

void ChildProcess::reap(bool block) {
    const DWORD waited = WaitForSingleObject(process_, block ? INFINITE : 0);
    // Only a call that does not block gets here; status_ stays empty, which poll() reports as
    // still running.
    if (waited == WAIT_TIMEOUT) return;
    if (waited != WAIT_OBJECT_0) throw last_error("WaitForSingleObject");
    DWORD code = 0;
    // Asked only after the process has ended, as a running one would give STILL_ACTIVE as its
    // code.
    if (!GetExitCodeProcess(process_, &code)) throw last_error("GetExitCodeProcess");
    status_ = static_cast<int>(code);
}

void ChildProcess::terminate() { kill(); }

void ChildProcess::kill() {
    if (!status_) TerminateJobObject(job_, 1);
}

}  // namespace corvath::testing

#endif  // _WIN32
