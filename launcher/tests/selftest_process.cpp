#include "selftest_process.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include <QImageReader>
#include <QString>

namespace corvath::launcher::test {

namespace fs = std::filesystem;
using corvath::testing::ChildProcess;
using corvath::testing::read_file;

namespace {

// True when an X server answers on `display`.
bool answers(const std::string& display) {
    return !corvath::testing::find_program("xdotool").empty() &&
           run({.args = {"xdotool", "getdisplaygeometry"}, .env = {{"DISPLAY", display}}}).ok();
}

}  // namespace

Xvfb::Xvfb() {
    // A server that reported its number can still lose it to another one
    // started at the same moment, or die: take only one that answers.
    for (int attempt = 0; attempt < 3; ++attempt) {
        start();
        if (answers(display_)) return;
        stop();
    }
    throw std::runtime_error("no Xvfb answered");
}

void Xvfb::start() {
    const fs::path number = dir_.path() / "display";
    const fs::path log = dir_.path() / "log";
    server_ = std::make_unique<ChildProcess>(
        Command{.args = {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24",
                         "-nolisten", "tcp", "-br",
                         // Runs follow each other closely: a reset on the last
                         // client's exit would drop the next one as it connects.
                         "-noreset"},
                .out = number,
                .err = log});
    // Xvfb writes the number once it accepts connections; ending first means
    // it gave up.
    std::string written;
    while ((written = read_file(number)).find('\n') == std::string::npos) {
        if (server_->poll()) throw std::runtime_error("Xvfb did not start: " + read_file(log));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    display_ = ":" + written.substr(0, written.find('\n'));
}

void Xvfb::stop() {
    if (!server_) return;
    server_->terminate();
    server_->wait();
    server_.reset();
}

Xvfb::~Xvfb() { stop(); }

Installed::Installed(bool with_assets) {
    const fs::path built = CORVATH_PATH;
    std::error_code ec;
    fs::create_hard_link(built, exe(), ec);
    if (ec) fs::copy_file(built, exe());
    if (with_assets) fs::create_directory_symlink(built.parent_path() / "assets", dir() / "assets");
}

QSize png_size(const fs::path& file) {
    QImageReader reader(QString::fromStdString(file.string()));
    return reader.canRead() ? reader.size() : QSize(-1, -1);
}

}  // namespace corvath::launcher::test
