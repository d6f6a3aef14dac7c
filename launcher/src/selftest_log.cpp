/*
 * Writes a mode's log entry by entry and describes the exception being handled. Each write opens,
 * appends and closes the file, so no entry waits in a buffer between steps. A failure passes
 * through describe_current_failure, then add_failure and add, where its line breaks are converted.
 */
#include "selftest_log.h"

#include <exception>
#include <fstream>
#include <typeinfo>

#if defined(__GNUC__)
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

#include "corvath/core/base/utf8_path.h"

namespace corvath::launcher::selftest {

namespace {

#ifdef _WIN32
constexpr const char* LINE_BREAK = "\r\n";
#else
constexpr const char* LINE_BREAK = "\n";
#endif

// The readable name of an exception's type.
std::string kind_name(const std::type_info& type) {
#if defined(__GNUC__)
    int status = 0;
    // __cxa_demangle allocates the name with malloc, so the pointer releases it with free.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && name) return name.get();
#endif
    return type.name();
}

// Line breaks inside a message follow the log's own convention.
std::string with_line_breaks(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += LINE_BREAK;
        } else if (c != '\r') {
            out += c;
        }
    }
    return out;
}

}  // namespace

// The empty truncating write creates or empties the file, so an unusable path throws here, before
// any step runs.
ModeLog::ModeLog(std::filesystem::path file) : file_(std::move(file)) { write("", true); }

void ModeLog::add(const std::string& entry) const {
    write(with_line_breaks(entry) + LINE_BREAK, false);
}

void ModeLog::add_failure(const std::string& description) const { add("EXC:\n" + description); }

void ModeLog::write(const std::string& text, bool truncate) const {
    // Binary: the line breaks are written as given, on every platform.
    std::ofstream out(file_, std::ios::binary | (truncate ? std::ios::trunc : std::ios::app));
    if (!out) throw LogError("cannot open the log " + core::path_utf8(file_));
    out << text;
    // Closing flushes the buffer, so the test after it also catches errors such as a full disk.
    out.close();
    if (!out) throw LogError("cannot write the log " + core::path_utf8(file_));
}

// Rethrows the current exception to learn its type, so it must be called inside a catch block;
// elsewhere the bare throw ends the program. A std::runtime_error("x") during "start" gives its
// type name, ": x", then "  during: start" on the next line.
std::string describe_current_failure(const std::string& step) {
    std::string kind = "unknown failure";
    std::string message;
    try {
        throw;
    } catch (const std::exception& e) {
        // typeid looks through the reference to the thrown type, so a derived exception is named
        // as itself.
        kind = kind_name(typeid(e));
        message = e.what();
    } catch (...) {
    }
    std::string text = message.empty() ? kind + "\n" : kind + ": " + message + "\n";
    if (!step.empty()) text += "  during: " + step + "\n";
    return text;
}

}  // namespace corvath::launcher::selftest
