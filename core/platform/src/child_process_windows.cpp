// CreateProcessW, suspended until it sits in a job object that ends it when
// the job's last handle closes; the handles it inherits listed one by one.
#ifdef _WIN32

#include <windows.h>

#include <memory>
#include <system_error>

#include "child_process_windows.h"
#include "corvath/platform/child_process.h"
#include "corvath/platform/wide.h"

namespace corvath::platform {

namespace {

std::system_error last_error(const std::string& what) {
    return std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// A handle closed on every path out of the constructor.
struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// An inheritable copy of one of the starter's standard handles, or none.
Handle inheritable_copy(DWORD which) {
    HANDLE h = GetStdHandle(which);
    HANDLE copy = nullptr;
    if (h && h != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS))
        return Handle(copy);
    return Handle(nullptr);
}

struct AttributeListDeleter {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
        DeleteProcThreadAttributeList(list);
        delete[] reinterpret_cast<char*>(list);
    }
};

}  // namespace

// Quotes one argument so that the usual Windows argument parsing gives it back unchanged. An empty
// argument must be quoted too, or it would vanish from the command line.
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
        // Two backslashes before a quote become 2 * 2 + 1 = 5: four stand for the two, the fifth
        // escapes the quote. Before any other character the run is copied as it was.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// Until the last three lines local owners hold every handle, because the destructor does not run
// when a constructor throws.
ChildProcess::ChildProcess(const std::vector<std::string>& args,
                           const std::filesystem::path& output) {
    if (args.empty()) throw std::system_error(ERROR_INVALID_PARAMETER, std::system_category());
    const std::wstring exe = widen(args[0]);
    std::wstring command_line;
    for (const auto& a : args)
        command_line += (command_line.empty() ? L"" : L" ") + quote_argument(widen(a));

    Handle in = inheritable_copy(STD_INPUT_HANDLE);
    Handle err = inheritable_copy(STD_ERROR_HANDLE);
    Handle out;
    if (output.empty()) {
        out = inheritable_copy(STD_OUTPUT_HANDLE);
    } else {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        out.reset(CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (out.get() == INVALID_HANDLE_VALUE) throw last_error(narrow(output.native()));
    }
    // The attribute list keeps a pointer to this array instead of a copy, so the array must stay
    // alive until CreateProcessW has returned.
    HANDLE inherited[3];
    DWORD count = 0;
    for (const Handle* h : {&in, &out, &err})
        if (h->get()) inherited[count++] = h->get();

    SIZE_T size = 0;
    // This call is expected to fail; it only stores the needed buffer size.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter> attributes(
        reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(new char[size]));
    if (!InitializeProcThreadAttributeList(attributes.get(), 1, 0, &size)) {
        // Released first, since the deleter would call DeleteProcThreadAttributeList on a list
        // that was never initialized.
        delete[] reinterpret_cast<char*>(attributes.release());
        throw last_error("InitializeProcThreadAttributeList");
    }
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
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = in.get();
    si.StartupInfo.hStdOutput = out.get();
    si.StartupInfo.hStdError = err.get();
    si.lpAttributeList = attributes.get();
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, hence the mutable data(). With no stream to
    // pass on, count is 0 and inheritance is switched off altogether. Starting suspended keeps the
    // program from running, or starting others, before it is in the job.
    if (!CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, count > 0,
                        CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &si.StartupInfo, &pi))
        throw last_error(args[0]);
    Handle thread(pi.hThread);
    Handle process(pi.hProcess);
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        // The error is taken before the clean-up call, which may overwrite it. The process is not
        // in the job yet, so closing the job would leave it suspended for good; it is ended
        // directly.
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
    process_ = process.release();
    job_ = job.release();
}

ChildProcess::~ChildProcess() {
    try {
        // Closing the job at the end also ends processes that the program started and left
        // running, even when the program itself has already finished.
        if (!poll()) {
            kill();
            wait();
        }
    } catch (const std::system_error&) {
        // Its handle says no more; closing the job ends what is left.
    }
    CloseHandle(job_);
    CloseHandle(process_);
}

std::optional<int> ChildProcess::poll() {
    if (!status_) reap(false);
    return status_;
}

int ChildProcess::wait() {
    if (!status_) reap(true);
    return *status_;
}

// Sets status_ once the process has ended; without block, a running process leaves it empty. The
// exit code is read only after the wait succeeds, because a running process reports STILL_ACTIVE
// (259), which is also a possible exit code.
void ChildProcess::reap(bool block) {
    const DWORD waited = WaitForSingleObject(process_, block ? INFINITE : 0);
    if (waited == WAIT_TIMEOUT) return;
    if (waited != WAIT_OBJECT_0) throw last_error("WaitForSingleObject");
    DWORD code = 0;
    if (!GetExitCodeProcess(process_, &code)) throw last_error("GetExitCodeProcess");
    // Codes above INT_MAX turn negative: 0xC0000005 becomes -1073741819.
    status_ = static_cast<int>(code);
}

// No gentler request is made here: the whole job ends at once, with exit code 1.
void ChildProcess::terminate() { kill(); }

void ChildProcess::kill() {
    // Once an exit code is stored this does nothing, so remaining processes of the job last until
    // the destructor. The call does not wait for the end; wait() does.
    if (!status_) TerminateJobObject(job_, 1);
}

}  // namespace corvath::platform

#endif  // _WIN32
