/*
 * Redraws one terminal line from the latest counts at a limited pace. update and finish pass their
 * counts through keep, which opens a phase when none is running, and draw prints them and notes
 * the time and the length of the text. clear needs that length to blank the line. An unset
 * started_ means the next counts open a phase, an unset drawn_ that no text is showing.
 */
#include "progress_line.h"

#include <utility>

#include "corvath/platform/terminal.h"

namespace corvath::tools {

namespace {

constexpr auto REDRAW_EVERY = std::chrono::milliseconds(100);

}  // namespace

ProgressLine::ProgressLine() : ProgressLine(stderr, platform::is_terminal(stderr)) {}

ProgressLine::ProgressLine(std::FILE* out, bool enabled, std::function<Clock::time_point()> now)
    : out_(out), enabled_(enabled), now_(std::move(now)) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::restart() { started_.reset(); }

void ProgressLine::update(const ProgressCounts& counts) {
    if (!enabled_) return;
    const Clock::time_point now = now_();
    const bool new_phase = keep(counts, now);
    if (new_phase || !drawn_ || now - *drawn_ >= REDRAW_EVERY) draw(now);
}

bool ProgressLine::keep(const ProgressCounts& counts, Clock::time_point now) {
    const bool new_phase = !started_;
    // started_ is set only together with counts_, and finish resets both, so counts_ can be
    // dereferenced when no phase begins.
    const std::uint64_t done_at_start =
        new_phase ? measure_of(counts).gauge.done : counts_->done_at_start;
    if (new_phase) started_ = now;
    counts_ = counts;
    counts_->done_at_start = done_at_start;
    return new_phase;
}

void ProgressLine::clear() {
    if (!drawn_) return;
    std::fprintf(out_, "\r%*s\r", static_cast<int>(drawn_length_), "");
    std::fflush(out_);
    drawn_.reset();
    drawn_length_ = 0;
}

void ProgressLine::finish(const ProgressCounts& last) {
    if (!enabled_) return;
    keep(last, now_());
    finish();
}

void ProgressLine::finish() {
    // Without counts there is no line to end, so a second finish() adds no empty line.
    if (!enabled_ || !counts_) return;
    draw(now_());
    std::fputc('\n', out_);
    std::fflush(out_);
    drawn_.reset();
    drawn_length_ = 0;
    counts_.reset();
    started_.reset();
}

// Back to the start of the line and over the old text; spaces blank what a
// longer earlier text left, without relying on terminal escape sequences.
void ProgressLine::draw(Clock::time_point now) {
    const std::string text = progress_text(*counts_, now - started_.value_or(now));
    // A text of 39 characters over one of 45 gets 6 spaces; a longer text gets none.
    const int pad = drawn_length_ > text.size() ? static_cast<int>(drawn_length_ - text.size()) : 0;
    std::fprintf(out_, "\r%s%*s", text.c_str(), pad, "");
    std::fflush(out_);
    drawn_ = now;
    drawn_length_ = text.size();
}

}  // namespace corvath::tools
