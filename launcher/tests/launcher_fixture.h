// A launcher with every way out replaced: boxes answered from a script, game
// starts and workers recorded, a client folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QString>

#include "corvath/launcher/launcher.h"
#include "launcher_access.h"
#include "temp_dir.h"

namespace corvath::launcher::test {

struct Box {
    QString title;
    QString text;
};

// One recorded worker start. Holding the queue keeps it alive as a running worker would, and lets
// a test check that it is the launcher's own.
struct Started {
    std::string kind;  // "update" or "cold"
    std::string url;
    std::string root;
    std::shared_ptr<core::ProgressQueue> q;  // the worker's share of the queue
};

// Answers the launcher's hooks from preset fields and records each call. The hooks capture this
// object's address, so it must stay in place and outlive any launcher built with them.
class FakeDesktop {
public:
    // Read when the question is asked, so a test may still change it after make().
    bool answer_yes = false;
    core::LaunchResult launch_result{true, std::nullopt};
    std::vector<Box> questions;
    std::vector<Box> warnings;
    std::vector<std::string> launches;
    std::vector<Started> started;
    std::vector<QString> opened;
    bool restart_result = true;
    std::vector<std::string> restarts;

    Hooks hooks() {
        Hooks h;
        h.ask_yes_no = [this](QWidget*, const QString& t, const QString& x) {
            questions.push_back({t, x});
            return answer_yes;
        };
        h.warn = [this](QWidget*, const QString& t, const QString& x) {
            warnings.push_back({t, x});
        };
        h.launch_game = [this](const std::string& root) {
            launches.push_back(root);
            return launch_result;
        };
        h.open_url = [this](const QString& url) { opened.push_back(url); };
        // No worker runs: the call is only recorded, and the test plays the worker by passing
        // records to handle() or the queue.
        h.start_update = [this](const std::string& url, const std::string& root,
                                std::shared_ptr<core::ProgressQueue> q) {
            started.push_back({"update", url, root, std::move(q)});
        };
        h.start_cold_install = [this](const std::string& url, const std::string& root,
                                      std::shared_ptr<core::ProgressQueue> q) {
            started.push_back({"cold", url, root, std::move(q)});
        };
        h.restart = [this](const std::string& program) {
            restarts.push_back(program);
            return restart_result;
        };
        return h;
    }
};

class LauncherTest : public ::testing::Test {
protected:
    static constexpr const char* BASE_URL = "http://127.0.0.1:9/patch";

    // Runs before the test body, so both variables are set when make() builds the launcher. The
    // final 1 replaces values inherited from the outer environment.
    void SetUp() override {
        setenv("CORVATH_CLIENT_ROOT", client.str().c_str(), 1);
        setenv("CORVATH_UPDATER_BASE_URL", BASE_URL, 1);
    }
    // The launcher still exists here, since the fixture's members are destroyed only after this
    // returns.
    void TearDown() override {
        unsetenv("CORVATH_CLIENT_ROOT");
        unsetenv("CORVATH_UPDATER_BASE_URL");
    }

    void add_client() { client.write("element/elementclient.exe", "#!/bin/sh\n"); }

    // A second call builds the new launcher before the old one is destroyed. What desktop has
    // recorded carries over, so counts add up across calls.
    Launcher& make(bool shot = false) {
        launcher = std::make_unique<Launcher>(shot, desktop.hooks());
        return *launcher;
    }

    void handle(const core::ProgressMessage& msg) { LauncherAccess::handle(*launcher, msg); }

    QString status() const { return launcher->t_status()->text(); }
    QString detail() const { return LauncherAccess::t_detail(*launcher)->text(); }
    QString pct() const { return LauncherAccess::t_pct(*launcher)->text(); }
    // Left edge of the cover: where the visible fill ends.
    int fill_end() const {
        // The cover hides the unfilled part of the bar, so its left edge moves right as progress
        // grows. The cast drops any fraction of a pixel.
        return static_cast<int>(LauncherAccess::cover(*launcher)->rect().left());
    }

    // Members are destroyed in reverse order: the launcher goes first, while the desktop its hooks
    // point to and the client folder still exist. Keep it declared last.
    corvath::testing::TempDir client;
    FakeDesktop desktop;
    std::unique_ptr<Launcher> launcher;
};

}  // namespace corvath::launcher::test
