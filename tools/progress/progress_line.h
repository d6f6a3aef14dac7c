// One line on standard error that a tool redraws in place while people wait:
// files, bytes, rate and time left (see progress_text.h). Drawn only when
// standard error is a terminal; into a file or a pipe it writes nothing, so
// logs and the tools' machine-readable output stay as they are.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "progress_text.h"

namespace corvath::tools {

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    // On standard error, when it is a terminal.
    ProgressLine();
    // On `out` when `enabled`; `now` tells the time (tests bring their own).
    ProgressLine(std::FILE* out, bool enabled, std::function<Clock::time_point()> now = Clock::now);
    // A line still on the screen is erased: it is of no use once the work
    // stopped without finish(), and a message that follows starts clean.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool enabled() const { return enabled_; }

    // A new phase begins: its rate and time left are measured from the next
    // update on, and what that update counts as done is taken as done before.
    void restart();
    // The counts now (their done_at_start is ignored). Redrawn at most ten
    // times a second; the first of a phase and the first after clear() at
    // once.
    void update(const ProgressCounts& counts);
    // Erases the line so that other output can go to the same terminal; the
    // next update draws it again.
    void clear();
    // Draws the latest counts once more and ends the line; a later update
    // starts a new one.
    void finish();
    // The same with these counts as the latest.
    void finish(const ProgressCounts& last);

private:
    // Keeps `counts` as the latest; true when they begin a phase.
    bool keep(const ProgressCounts& counts, Clock::time_point now);
    void draw(Clock::time_point now);

    std::FILE* out_;
    bool enabled_;
    std::function<Clock::time_point()> now_;
    std::optional<ProgressCounts> counts_;
    std::optional<Clock::time_point> started_;  // none: restarts at the next update
    std::optional<Clock::time_point> drawn_;    // none: nothing on the screen
    std::size_t drawn_length_ = 0;
};

}  // namespace corvath::tools
