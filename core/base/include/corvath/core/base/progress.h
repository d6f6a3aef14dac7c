// The records workers put on the launcher's queue, and the queue itself.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace corvath::core {

// What a record says. The value 0 names no kind: a record built without one
// (or with a number no kind has) is ignored by every consumer.
enum class ProgressKind {
    status = 1,
    detail,
    total,
    progress,
    done,
    done_skips,
    error,
    cold_done,
    // How one file was brought up to date when there was more than one way
    // (a rebuild by delta), or why a way was given up and the next one
    // taken: for the operator's tools. The window ignores it.
    method,
    // The update put a new build in place of a file the running program
    // holds (its own executable): "text" is that file's path. The program
    // goes on as the old build until it restarts.
    self_replaced,
    // How fast the current download phase goes, in "bytes" per second,
    // averaged over the last few seconds, and the whole seconds it still
    // needs for all the bytes left in the phase in "n" (0: not known). Put
    // at most twice a second, and only once a phase has run a while.
    rate,
};

// The kind's name where records leave the program ("status", "done_skips",
// …); empty for a value that names no kind.
std::string_view kind_name(ProgressKind kind);

struct ProgressMessage {
    ProgressKind kind{};
    std::string text;         // status, detail, error, method, self_replaced
    std::uint64_t bytes = 0;  // total, progress, rate
    std::uint64_t n = 0;      // done_skips, rate

    static ProgressMessage status(std::string t) {
        return {ProgressKind::status, std::move(t), 0, 0};
    }
    static ProgressMessage detail(std::string t) {
        return {ProgressKind::detail, std::move(t), 0, 0};
    }
    static ProgressMessage error(std::string t) {
        return {ProgressKind::error, std::move(t), 0, 0};
    }
    static ProgressMessage total(std::uint64_t b) { return {ProgressKind::total, {}, b, 0}; }
    static ProgressMessage progress(std::uint64_t b) { return {ProgressKind::progress, {}, b, 0}; }
    static ProgressMessage done() { return {ProgressKind::done, {}, 0, 0}; }
    static ProgressMessage done_skips(std::uint64_t count) {
        return {ProgressKind::done_skips, {}, 0, count};
    }
    static ProgressMessage cold_done() { return {ProgressKind::cold_done, {}, 0, 0}; }
    static ProgressMessage method(std::string t) {
        return {ProgressKind::method, std::move(t), 0, 0};
    }
    static ProgressMessage self_replaced(std::string path) {
        return {ProgressKind::self_replaced, std::move(path), 0, 0};
    }

    static ProgressMessage rate(std::uint64_t bytes_per_second,
                                std::optional<std::uint64_t> seconds_left) {
        return {ProgressKind::rate, {}, bytes_per_second, seconds_left.value_or(0)};
    }

    bool operator==(const ProgressMessage&) const = default;
};

// First in first out, unbounded, safe across threads. put never blocks on the
// consumer; try_pop never waits.
class ProgressQueue {
public:
    void put(ProgressMessage msg);
    std::optional<ProgressMessage> try_pop();

private:
    std::mutex mutex_;
    std::deque<ProgressMessage> items_;
};

}  // namespace corvath::core
