#include "record_progress.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "corvath/text/text.h"

namespace corvath::tools {

namespace {

using Kind = core::ProgressKind;

// The records carry a count without its unit: bytes while downloading, files
// while unpacking (the "total" after the archive test). The install worker's
// status for the test is what tells the two apart; were it ever to change,
// the unpacking would merely be shown in bytes.
constexpr std::string_view ARCHIVE_TEST_STATUS = "正在校验安装包…";

// The update worker's detail as it starts on a file: "正在下载 KEY (I/N)".
// Read the same way; a text it no longer matches just leaves the count out.
constexpr std::string_view DOWNLOADING_DETAIL = "正在下载 ";

// I and N of a detail "正在下载 KEY (I/N)".
std::optional<Gauge> file_count(std::string_view detail) {
    if (!detail.starts_with(DOWNLOADING_DETAIL) || !detail.ends_with(')')) return std::nullopt;
    const auto open = detail.rfind(" (");
    const auto slash = detail.rfind('/');
    if (open == std::string_view::npos || slash == std::string_view::npos || slash < open)
        return std::nullopt;
    const auto index = text::whole_number(detail.substr(open + 2, slash - open - 2));
    const auto count = text::whole_number(detail.substr(slash + 1, detail.size() - slash - 2));
    if (!index || !count || *index == 0 || *index > *count) return std::nullopt;
    return Gauge{*index - 1, *count};
}

// The bytes a delta rebuild did not fetch, from its "method" record
// "KEY: delta, 0.8 % fetched (66556 of 8389608 bytes)"; 0 for any other.
std::uint64_t saved_by(std::string_view method) {
    constexpr std::string_view END = " bytes)";
    const auto open = method.rfind(" (");
    const auto of = method.rfind(" of ");
    if (!method.ends_with(END) || open == std::string_view::npos || of == std::string_view::npos ||
        of < open)
        return 0;
    const auto fetched = text::whole_number(method.substr(open + 2, of - open - 2));
    const auto whole =
        text::whole_number(method.substr(of + 4, method.size() - END.size() - of - 4));
    return fetched && whole && *fetched <= *whole ? *whole - *fetched : 0;
}

}  // namespace

RecordProgress::RecordProgress(ProgressLine& line, bool shares_terminal)
    : line_(line), shares_terminal_(shares_terminal) {}

void RecordProgress::make_room() {
    if (shares_terminal_) line_.clear();
}

void RecordProgress::take(const core::ProgressMessage& record) {
    switch (record.kind) {
        case Kind::status:
            after_archive_test_ = record.text == ARCHIVE_TEST_STATUS;
            break;
        case Kind::total:
            phase_ = Gauge{0, record.bytes};
            files_.reset();
            in_files_ = after_archive_test_;
            moved_ = false;
            if (!in_files_) {
                updated_ = record.bytes;
                saved_ = 0;
            }
            line_.restart();
            rate_.reset();
            break;
        case Kind::rate:
            rate_ = record;
            break;
        case Kind::method:
            saved_ += saved_by(record.text);
            break;
        case Kind::detail:
            // The files finished so far: those before the one begun.
            if (phase_ && !in_files_)
                if (const auto files = file_count(record.text)) files_ = files;
            break;
        case Kind::progress:
            if (!phase_) break;
            phase_->done = record.bytes;
            moved_ = true;
            break;
        case Kind::done:
        case Kind::done_skips:
            updated_all_ = phase_.has_value() && !in_files_;
            [[fallthrough]];
        case Kind::cold_done:
            // The work is complete; no "progress" says so.
            if (phase_ && moved_) {
                phase_->done = std::max(phase_->done, phase_->total);
                if (files_) files_->done = files_->total;
                line_.finish(counts());
            }
            phase_.reset();
            files_.reset();
            break;
        case Kind::error:
            line_.clear();
            phase_.reset();
            break;
        default:
            break;
    }
}

// Nothing is drawn before the first "progress" of a phase: the rate is
// measured from there, so that a resumed download's bytes are not in it.
void RecordProgress::show() {
    if (phase_ && moved_) line_.update(counts());
}

std::string RecordProgress::summary() const {
    if (!updated_all_ || updated_ == 0) return {};
    const std::uint64_t fetched = updated_ - std::min(saved_, updated_);
    char share[32];
    std::snprintf(share, sizeof share, "%.1f %%",
                  100.0 * static_cast<double>(fetched) / static_cast<double>(updated_));
    return "fetched at most " + std::to_string(fetched) + " of " + std::to_string(updated_) +
           " bytes (" + share + ") for the files it updated; delta data saved " +
           std::to_string(saved_);
}

ProgressCounts RecordProgress::counts() const {
    if (in_files_) return {phase_, std::nullopt, 0};
    ProgressCounts c{files_, phase_, 0};
    if (rate_) {
        c.rate = static_cast<double>(rate_->bytes);
        if (rate_->n > 0) c.seconds_left = rate_->n;
    }
    return c;
}

}  // namespace corvath::tools
