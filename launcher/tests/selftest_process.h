// The real launcher executable run as a child process on a private X
// screen, from a folder of its own so that the files the modes leave beside
// the executable never meet those of another test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QSize>

#include "temp_dir.h"

namespace corvath::launcher::test {

// An Xvfb screen of 1280 × 800 pixels, started with -displayfd so that it
// picks a free display number itself; stopped when the object goes away.
class Xvfb {
public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N"
    const std::string& display() const { return display_; }

private:
    void start();
    void stop();

    pid_t pid_ = -1;
    std::string display_;
};

// The launcher executable, hard-linked (or copied) into a fresh folder,
// with or without the build's assets folder beside it.
class Installed {
public:
    explicit Installed(bool with_assets = true);
    const std::filesystem::path& dir() const { return dir_.path(); }
    std::filesystem::path exe() const { return dir_.path() / "corvath"; }

private:
    corvath::testing::TempDir dir_;
};

struct Ran {
    int status = -1;  // wait status; -1 when the child had to be killed
    std::string out;
    std::string err;
    std::vector<std::string> lines() const;  // of `out`
};

struct RunSpec {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;  // added or replaced
    std::vector<std::string> unset;          // removed from the environment
    bool closed_streams = false;             // start without fds 1 and 2
    std::chrono::seconds limit{60};
};

// Runs the child to its end (or kills it after the limit).
Ran run(const RunSpec& spec);

// True when the child exited by itself with status 0.
bool exited_ok(const Ran& ran);

// Width and height of a PNG file, or (-1, -1) when it cannot be read.
QSize png_size(const std::filesystem::path& file);

}  // namespace corvath::launcher::test
