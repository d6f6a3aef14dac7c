// corvath-update [--install [--zip-url URL]] [--client DIR] [--base-url URL]
//                [--manifest-keys KEYS] [--max-rate RATE]:
// the launcher's update check without a window, with --install preceded by
// the full-client install as the launcher runs it when no client is found.
// --manifest-keys replaces the keys built in (comma-separated base64), for
// an operator checking a patch signed with a key of their own. --max-rate
// caps the downloads, in bytes per second with an optional K or M ("2M"),
// before CORVATH_MAX_RATE and updater.ini's max_rate; a value it cannot read
// is reported on standard error and the run goes uncapped.
// corvath-update --audit [--deep] [--base-url URL] [--manifest-keys KEYS]
//                [--manifest-channel NAME] [--min-serial N]
//                [--zip-url URL | --no-archive]:
// checks the published patch and the full-client archive instead (see
// audit.h) against what launchers of this build's settings take, or of the
// channel and minimum serial given;
// exit status 0 when it found no problem, 1 when it found any.
// Every record goes to standard output as one JSON line as it happens, the
// "method" records the window ignores too (how a file was rebuilt, or why
// its delta data was given up); the exit status is 0 after "done" or
// "done_skips", 1 after "error", 2 for a wrong command line. On a terminal,
// standard error shows a progress line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "audit.h"
#include "corvath/core/base/base_url.h"
#include "corvath/core/base/max_rate.h"
#include "corvath/core/base/paths.h"
#include "corvath/core/install/cold_install.h"
#include "corvath/core/update/worker.h"
#include "corvath/net/rate_limit.h"
#include "corvath/platform/environment.h"
#include "corvath/platform/terminal.h"
#include "corvath/settings.h"
#include "corvath/text/text.h"
#include "record_progress.h"

namespace core = corvath::core;

namespace {

struct Options {
    std::string client;
    std::string base_url;
    bool install = false;
    bool audit = false;
    bool deep = false;
    std::string zip_url = core::CLIENT_ZIP_URL;
    core::sign::PublicKeys keys = core::sign::built_in_keys();
    std::string channel = corvath::settings::MANIFEST_CHANNEL;
    std::uint64_t min_serial = corvath::settings::MANIFEST_MIN_SERIAL;
    bool help = false;
    bool no_archive = false;
    std::optional<std::string> max_rate;  // as given; read by load_max_rate
};

// --help: on standard output, with status 0.
int usage() {
    std::printf(
        "usage: corvath-update [--install [--zip-url URL]] [--client DIR] [--base-url URL]\n"
        "                      [--manifest-keys KEYS] [--manifest-channel NAME] [--min-serial N]\n"
        "                      [--max-rate RATE]\n"
        "       corvath-update --audit [--deep] [--base-url URL] [--manifest-keys KEYS]\n"
        "                      [--manifest-channel NAME] [--min-serial N]\n"
        "                      [--zip-url URL | --no-archive]\n");
    return 0;
}

// A list that names no key would turn the checks off: refused.
core::sign::PublicKeys parse_keys(const char* list) {
    core::sign::PublicKeys keys = core::sign::parse_public_keys(list);
    if (keys.empty()) throw core::sign::KeyError("--manifest-keys names no key");
    return keys;
}

// `args` as UTF-8, the program's name first (platform::utf8_args): on
// Windows a Chinese client folder survives whatever the code page. Returns
// what is wrong with them, naming the option and value at fault, or "".
std::string parse(const std::vector<std::string>& args, Options& o) {
    const std::size_t n = args.size();
    for (std::size_t i = 1; i < n; ++i) {
        const std::string& arg = args[i];
        const bool takes_value = arg == "--client" || arg == "--base-url" || arg == "--zip-url" ||
                                 arg == "--manifest-keys" || arg == "--manifest-channel" ||
                                 arg == "--min-serial" || arg == "--max-rate";
        if (takes_value && i + 1 == n) return arg + " needs a value";
        if (arg == "--client" || arg == "--base-url")
            (arg == "--client" ? o.client : o.base_url) = args[++i];
        else if (arg == "--install")
            o.install = true;
        else if (arg == "--zip-url")
            o.zip_url = args[++i];
        else if (arg == "--manifest-keys")
            o.keys = parse_keys(args[++i].c_str());
        else if (arg == "--manifest-channel")
            o.channel = args[++i];
        else if (arg == "--max-rate")
            o.max_rate = args[++i];
        else if (arg == "--min-serial") {
            const auto serial = corvath::text::whole_number(args[++i]);
            if (!serial) return "--min-serial must be a whole number, got '" + args[i] + "'";
            o.min_serial = *serial;
        } else if ((arg == "--help" || arg == "-h") && n == 2)
            o.help = true;
        else if (arg == "--no-archive")
            o.no_archive = true;
        else if (arg == "--audit" || arg == "--deep")
            (arg == "--audit" ? o.audit : o.deep) = true;
        else
            return arg == "--help" || arg == "-h" ? arg + " goes alone" : "unknown option " + arg;
    }
    // An audit looks at the server only: no client, no install.
    if (o.audit && o.install) return "--audit and --install do not go together";
    if (o.audit && !o.client.empty()) return "--audit checks the server and takes no --client";
    if (o.audit && o.max_rate) return "--audit fetches no files and takes no --max-rate";
    if (!o.audit && (o.deep || o.no_archive))
        return std::string(o.deep ? "--deep" : "--no-archive") + " goes with --audit only";
    return "";
}

// A wrong command line: what is wrong, and where the usage is.
int refuse(const std::string& problem) {
    std::fprintf(stderr,
                 "corvath-update: %s\n"
                 "corvath-update --help shows how to call it.\n",
                 problem.c_str());
    return 2;
}

// As the launcher finds them: CORVATH_CLIENT_ROOT, else the search upwards
// from the program's folder; the base URL from the environment, updater.ini
// beside the program, or the built-in one; the mirrors likewise.
void fill_defaults(Options& o) {
    if (o.client.empty()) o.client = core::locate_client_root();
    if (o.base_url.empty()) o.base_url = core::load_base_url();
    while (!o.base_url.empty() && o.base_url.back() == '/') o.base_url.pop_back();
}

std::string json_line(const core::ProgressMessage& m) {
    using Kind = core::ProgressKind;
    nlohmann::ordered_json j;
    j["type"] = std::string(core::kind_name(m.kind));
    if (m.kind == Kind::total || m.kind == Kind::progress)
        j["bytes"] = m.bytes;
    else if (m.kind == Kind::done_skips)
        j["n"] = m.n;
    else if (m.kind == Kind::status || m.kind == Kind::detail || m.kind == Kind::error ||
             m.kind == Kind::method)
        j["text"] = m.text;
    else if (m.kind == Kind::self_replaced)
        j["path"] = m.text;  // the new build is there; the next run is it
    else if (m.kind == Kind::rate) {
        j["bytes_per_second"] = m.bytes;
        if (m.n > 0) j["seconds_left"] = m.n;
    }
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Runs `worker` on a thread and prints its records as JSON lines as they
// come: 0 after one of `success`, 1 after "error".
template <typename W>
int run_and_print(W& worker, core::ProgressQueue& q,
                  std::initializer_list<core::ProgressKind> success,
                  corvath::tools::RecordProgress& progress) {
    std::jthread thread([&] { worker.run(); });
    int status = -1;
    while (status < 0) {
        bool any = false;
        while (auto m = q.try_pop()) {
            if (!any) progress.make_room();
            any = true;
            std::printf("%s\n", json_line(*m).c_str());
            progress.take(*m);
            if (std::find(success.begin(), success.end(), m->kind) != success.end())
                status = 0;
            else if (m->kind == core::ProgressKind::error)
                status = 1;
        }
        std::fflush(stdout);
        progress.show();
        if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    thread.join();
    return status;
}

// The audit, with its progress line ended before the report is printed.
int audit(const Options& options) {
    namespace tools = corvath::tools;
    tools::ProgressLine line;
    tools::AuditProgressHook show;
    if (line.enabled())
        show = [&line](const tools::AuditProgress& p) {
            const tools::ProgressCounts counts{tools::Gauge{p.files_done, p.files_total},
                                               tools::Gauge{p.bytes_done, p.bytes_total}};
            if (p.files_done == p.files_total)
                line.finish(counts);
            else
                line.update(counts);
        };
    return tools::run_audit(
        {options.base_url, options.keys, options.channel, options.min_serial,
         options.no_archive ? "" : options.zip_url, options.deep, std::move(show)},
        stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        if (const std::string problem = parse(corvath::platform::utf8_args(argc, argv), options);
            !problem.empty())
            return refuse(problem);
        if (options.help) return usage();
    } catch (const core::sign::KeyError& e) {
        return refuse(e.what());
    }
    fill_defaults(options);
    if (options.audit) return audit(options);

    corvath::tools::ProgressLine line;
    corvath::tools::RecordProgress progress(line, corvath::platform::is_terminal(stdout));
    auto q = std::make_shared<core::ProgressQueue>();
    // One cap for the whole run: the install's download and the update's.
    const core::MaxRate max_rate = core::load_max_rate(options.max_rate);
    if (!max_rate.problem.empty())
        std::fprintf(stderr, "corvath-update: %s\n", max_rate.problem.c_str());
    const auto limit = max_rate.bytes_per_second > 0
                           ? std::make_shared<corvath::net::RateLimit>(max_rate.bytes_per_second)
                           : nullptr;
    if (options.install) {
        core::InstallTuning tuning;
        tuning.manifest_keys = options.keys;
        tuning.rate_limit = limit;
        core::ColdInstallWorker installer(options.zip_url, options.client, q, std::move(tuning));
        if (int status = run_and_print(installer, *q, {core::ProgressKind::cold_done}, progress);
            status != 0)
            return status;
    }
    core::WorkerTuning tuning;
    tuning.manifest_keys = options.keys;
    tuning.rate_limit = limit;
    tuning.manifest_channel = options.channel;
    tuning.min_serial = options.min_serial;
    tuning.mirrors = core::load_mirrors();
    core::Worker worker(options.base_url, options.client, q, std::move(tuning));
    const int status = run_and_print(
        worker, *q, {core::ProgressKind::done, core::ProgressKind::done_skips}, progress);
    // What delta saved, for the operator at the terminal.
    if (const std::string summary = progress.summary(); line.enabled() && !summary.empty())
        std::fprintf(stderr, "corvath-update: %s\n", summary.c_str());
    return status;
}
