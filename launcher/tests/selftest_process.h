// The real launcher executable run as a child process on a private X
// screen, from a folder of its own so that the files the modes leave beside
// the executable never meet those of another test.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <QSize>

#include "child_process.h"
#include "run.h"
#include "temp_dir.h"

namespace corvath::launcher::test {

using corvath::testing::Command;
using corvath::testing::Ran;
using corvath::testing::run;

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

    corvath::testing::TempDir dir_;  // where it writes its number and its log
    std::unique_ptr<corvath::testing::ChildProcess> server_;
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

// Width and height of a PNG file, or (-1, -1) when it cannot be read.
QSize png_size(const std::filesystem::path& file);

}  // namespace corvath::launcher::test
