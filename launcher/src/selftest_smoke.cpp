// The start-up log of a packaged build: where it runs from, what it finds,
// and that it renders and builds its window, one entry per step.
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>

#include "corvath/core/base/paths.h"
#include "corvath/core/base/utf8_path.h"
#include "corvath/launcher/dpi.h"
#include "corvath/launcher/launcher.h"
#include "corvath/platform/exe_dir.h"
#include "corvath/skin/base_image.h"
#include "corvath/skin/dirs.h"
#include "selftest.h"
#include "selftest_fatal.h"
#include "selftest_log.h"
#include "selftest_support.h"

namespace corvath::launcher {

using namespace selftest;

namespace {

namespace fs = std::filesystem;

// A native executable is always the packaged program.
std::string start_entry() {
    const std::vector<std::string> args = program_args();
    return "start packaged=True executable=" + platform::executable_path() +
           " argv0=" + (args.empty() ? std::string() : args.front());
}

// The names in the folder in the order the file system lists them, as
// ['a', 'b'].
std::string listed(const fs::path& dir) {
    std::string out = "[";
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (out.size() > 1) out += ", ";
        out += "'" + core::path_utf8(entry.path().filename()) + "'";
    }
    return out + "]";
}

}  // namespace

void SelfTests::_smoke() {
    const fs::path out = app_dir_path();
    std::string step = "create the log";
    const ModeLog log(out / "_smoke_log.txt");
    const FatalToLog fatal(log, step);
    try {
        step = "start";
        log.add(start_entry());
        // Nothing is unpacked before a native executable runs.
        log.add("resource_dir=NONE");
        step = "locate the client";
        const std::string dir = core::app_dir();
        log.add("app_dir=" + dir + " client_present=" + truth(core::client_present(dir)));
        step = "look at the assets";
        const bool exists = fs::exists(skin::ASSETS);
        log.add("ASSETS=" + core::path_utf8(skin::ASSETS) + " exists=" + truth(exists));
        log.add("assets=" + (exists ? listed(skin::ASSETS) : std::string("NONE")));
        step = "set the DPI awareness";
        _set_dpi_aware();
        log.add("dpi ok");
        step = "render the base image";
        ensure_app();
        const QImage base = skin::build_base({20, 20, 20}).convertToFormat(QImage::Format_RGB888);
        if (!base.save(skin::qpath(out / "_smoke_render.png"), "PNG"))
            throw std::runtime_error("cannot write " + core::path_utf8(out / "_smoke_render.png"));
        log.add("render ok");
        step = "build the launcher";
        auto launcher = open_launcher(true);
        log.add("launcher built");
        step = "update cycles";
        cycles(45, 0.02);
        log.add(format("updated start_ready=%s", truth(launcher->start_ready())));
        step = "destroy the launcher";
        launcher.reset();
        log.add("SMOKE OK");
    } catch (const LogError&) {
        throw;
    } catch (...) {
        log.add_failure(describe_current_failure(step));
    }
}

}  // namespace corvath::launcher
