// The records workers put on the launcher's queue, and the queue itself.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace corvath::core {

struct ProgressMessage {
    // "status", "detail", "total", "progress", "done", "done_skips", "error",
    // "cold_done"
    std::string type;
    std::string text;         // "status", "detail", "error"
    std::uint64_t bytes = 0;  // "total", "progress"
    std::uint64_t n = 0;      // "done_skips"

    static ProgressMessage status(std::string t) { return {"status", std::move(t), 0, 0}; }
    static ProgressMessage detail(std::string t) { return {"detail", std::move(t), 0, 0}; }
    static ProgressMessage error(std::string t) { return {"error", std::move(t), 0, 0}; }
    static ProgressMessage total(std::uint64_t b) { return {"total", {}, b, 0}; }
    static ProgressMessage progress(std::uint64_t b) { return {"progress", {}, b, 0}; }
    static ProgressMessage done() { return {"done", {}, 0, 0}; }
    static ProgressMessage done_skips(std::uint64_t count) { return {"done_skips", {}, 0, count}; }
    static ProgressMessage cold_done() { return {"cold_done", {}, 0, 0}; }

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
