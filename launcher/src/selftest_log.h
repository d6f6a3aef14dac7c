// The log of a mode that runs without a console: every entry is on disk
// before the next step runs, so a crash keeps all earlier entries.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace corvath::launcher::selftest {

// The log itself could not be created or appended to. The modes do not
// catch it: there is nowhere left to report to.
class LogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ModeLog {
public:
    // Creates the file empty, emptying an older one. Throws LogError.
    explicit ModeLog(std::filesystem::path file);

    // Opens the file for appending, writes `entry` and a line break (CR LF
    // on Windows), and closes it again. Throws LogError.
    void add(const std::string& entry) const;

    // A failure entry: "EXC:", a line break and `description`, which ends
    // with a line break of its own, so the entry ends with an empty line.
    void add_failure(const std::string& description) const;

    const std::filesystem::path& file() const { return file_; }

private:
    void write(const std::string& text, bool truncate) const;

    std::filesystem::path file_;
};

// The failure being handled (inside a catch block): its kind, its message
// and the step of the mode it broke, each on a line of its own.
std::string describe_current_failure(const std::string& step);

}  // namespace corvath::launcher::selftest
