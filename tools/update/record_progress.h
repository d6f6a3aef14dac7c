// corvath-update's progress line, drawn from the records the workers put on
// the queue: a "total" begins a phase, "progress" moves it, the terminal
// record ends it. The JSON lines on standard output stay exactly as they
// are; when standard output is the same terminal, the line makes way for
// them and is drawn again below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvath/core/base/progress.h"
#include "progress_line.h"

namespace corvath::tools {

class RecordProgress {
public:
    // `shares_terminal`: standard output goes to the terminal the line is on.
    RecordProgress(ProgressLine& line, bool shares_terminal);

    // Before records are printed: erases the line if they would land on it.
    void make_room();
    void take(const core::ProgressMessage& record);
    // After a batch of records: draws the line again, at once after
    // make_room(), otherwise at most ten times a second.
    void show();
    // After an update that fetched anything: the bytes fetched against the
    // whole size of the files it updated, what delta rebuilds saved taken
    // off ("method" records); "at most", as bytes a resumed download had
    // are counted too. Empty otherwise.
    std::string summary() const;

private:
    ProgressCounts counts() const;

    ProgressLine& line_;
    bool shares_terminal_;
    bool after_archive_test_ = false;
    bool in_files_ = false;       // the phase counts files (unpacking)
    std::optional<Gauge> phase_;  // none between phases
    std::optional<Gauge> files_;  // the files of an update, by its details
    bool moved_ = false;          // a "progress" of this phase came
    std::uint64_t updated_ = 0;   // bytes of the files an update took on
    std::uint64_t saved_ = 0;     // bytes delta rebuilds did not fetch
    bool updated_all_ = false;    // that update is done
    // The worker's latest "rate" of this phase: speed and time left.
    std::optional<core::ProgressMessage> rate_;
};

}  // namespace corvath::tools
