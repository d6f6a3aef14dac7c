// One X screen for all the process tests of a test program, and the way
// they start the executable on it.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include "selftest_process.h"

namespace corvath::launcher::test {

class SelfTestProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (access("/usr/bin/Xvfb", X_OK) == 0) xvfb_ = new Xvfb;
    }
    static void TearDownTestSuite() {
        delete xvfb_;
        xvfb_ = nullptr;
    }
    void SetUp() override {
        if (xvfb_ == nullptr) GTEST_SKIP() << "needs Xvfb";
    }

    // The executable in `where` with these arguments, on the X screen.
    static Command on_screen(const Installed& where, std::vector<std::string> args,
                             std::map<std::string, std::string> env = {}) {
        Command command{.args = {where.exe().string()}};
        command.args.insert(command.args.end(), args.begin(), args.end());
        command.env = std::move(env);
        command.env["DISPLAY"] = xvfb_->display();
        command.env["QT_QPA_PLATFORM"] = "xcb";
        command.unset = {"WAYLAND_DISPLAY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"};
        for (const auto& [k, v] : command.env) std::erase(command.unset, k);
        return command;
    }

    static inline Xvfb* xvfb_ = nullptr;
};

}  // namespace corvath::launcher::test
