// The progress line's text, and how the line is drawn, throttled, erased and
// ended on a stream standing in for the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "progress_line.h"
#include "progress_text.h"

namespace corvath::tools {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
constexpr std::uint64_t MiB = 1 << 20;

// Each case compares the whole line, spacing included. In the first, 12 MiB in 4 s is 3 MiB/s, so
// the 36 MiB left take 12 s. The resumed one counts only 30 - 20 = 10 MiB over 2 s, and 70 MiB at
// 5 MiB/s leave 0:14.
TEST(ProgressText, ShowsCountsRateAndTimeLeft) {
    struct Case {
        const char* what;
        ProgressCounts counts;
        double elapsed;
        std::string text;
    };
    // No case sets `rate`, so the rates shown are averages over `elapsed`. 1024 bytes in 100 s is
    // 10.24 B/s, cut to 10, and the rest of the GiB would take over 100 million seconds, far past
    // the limit of 360000. One file a second with 3999 to go gives 1:06:39.
    const Case cases[] = {
        {"files and bytes, rate from the bytes",
         {Gauge{120, 3456}, Gauge{12 * MiB, 48 * MiB}, 0},
         4,
         " 25%  120/3456 files  12.0 MiB/48.0 MiB  3.0 MiB/s  0:12 left"},
        {"bytes alone; a resumed part is not in the rate",
         {std::nullopt, Gauge{30 * MiB, 100 * MiB}, 20 * MiB},
         2,
         " 30%  30.0 MiB/100.0 MiB  5.0 MiB/s  0:14 left"},
        {"files alone, such as unpacking",
         {Gauge{50, 1000}, std::nullopt, 0},
         10,
         "  5%  50/1000 files  5.0 files/s  3:10 left"},
        {"no bytes to count: the files measure",
         {Gauge{3, 4}, Gauge{0, 0}, 0},
         1,
         " 75%  3/4 files  0 B/0 B  3.0 files/s  0:01 left"},
        {"too early for a rate",
         {std::nullopt, Gauge{MiB, 10 * MiB}, 0},
         0.4,
         " 10%  1.0 MiB/10.0 MiB  --/s  --:-- left"},
        {"nothing done since the clock started",
         {Gauge{0, 10}, std::nullopt, 0},
         30,
         "  0%  0/10 files  -- files/s  --:-- left"},
        {"more than the total: a size the server did not give",
         {std::nullopt, Gauge{5 * MiB, 1}, 0},
         1,
         "100%  5.0 MiB/1 B  5.0 MiB/s  0:00 left"},
        {"a hundred hours or more is not worth a figure",
         {std::nullopt, Gauge{1024, 1024 * MiB}, 0},
         100,
         "  0%  1.0 KiB/1.0 GiB  10 B/s  --:-- left"},
        {"hours",
         {Gauge{1, 4000}, std::nullopt, 0},
         1,
         "  0%  1/4000 files  1.0 files/s  1:06:39 left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(progress_text(c.counts, std::chrono::duration<double>(c.elapsed)), c.text);
    }
}

TEST(ProgressText, BytesInBinaryUnitsAndTimesOnAClock) {
    // The sizes sit around the changes of unit: 1023 is the last plain byte count and 1024 the
    // first KiB. The largest 64-bit number checks that the scaling stops at the last unit.
    const std::pair<std::uint64_t, const char*> sizes[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {MiB - 1, "1.0 MiB"},  // not "1024.0 KiB"
        {1363148800, "1.3 GiB"},
        {~std::uint64_t{0}, "16.0 EiB"},
    };
    for (const auto& [n, text] : sizes) EXPECT_EQ(human_bytes(n), text) << n;
    // 3599 and 3600 lie on either side of the switch to hours, 359999 and 360000 on either side of
    // the hundred-hour limit.
    const std::pair<long long, const char*> times[] = {
        {0, "0:00"},       {59, "0:59"},         {600, "10:00"},    {3599, "59:59"},
        {3600, "1:00:00"}, {359999, "99:59:59"}, {360000, "--:--"}, {-1, "--:--"},
    };
    for (const auto& [s, text] : times) EXPECT_EQ(clock_text(seconds(s)), text) << s;
}

// A file in place of the terminal, and a clock the test moves.
class ProgressLineTest : public ::testing::Test {
protected:
    ProgressLineTest() : out_(std::tmpfile()) {}
    ~ProgressLineTest() override { std::fclose(out_); }

    std::unique_ptr<ProgressLine> line(bool enabled) {
        // The clock reads now_ through `this` at each call, so wait() also moves time for a line
        // already made. The line must go before the fixture does, since its destructor may still
        // write to out_.
        return std::make_unique<ProgressLine>(out_, enabled, [this] { return now_; });
    }
    void wait(milliseconds d) { now_ += d; }
    // Returns everything written since the file was opened, not only the newest part. Reading up
    // to the end leaves the position there, so later drawings are appended and a test can call
    // this again.
    std::string written() {
        std::fflush(out_);
        std::rewind(out_);
        std::string s;
        for (int c; (c = std::fgetc(out_)) != EOF;) s.push_back(static_cast<char>(c));
        return s;
    }
    static ProgressCounts files(std::uint64_t done, std::uint64_t total) {
        return {Gauge{done, total}, std::nullopt, 0};
    }

    std::FILE* out_;
    ProgressLine::Clock::time_point now_{};
};

TEST_F(ProgressLineTest, RedrawsInPlaceAtMostTenTimesASecondAndEndsTheLine) {
    auto l = line(true);
    l->update(files(0, 200));
    // 100 steps of 10 ms: every tenth update finds 100 ms gone since the last drawing, and the
    // nine between draw nothing.
    for (int i = 1; i <= 100; ++i) {
        wait(milliseconds(10));
        l->update(files(i, 200));
    }
    l->finish();
    const std::string s = written();
    // The first drawing and then one per 100 ms of the second that passed,
    // then the final one; one line break, at the very end.
    EXPECT_EQ(std::count(s.begin(), s.end(), '\r'), 1 + 10 + 1) << s;
    EXPECT_EQ(s.find('\n'), s.size() - 1) << s;
    // finish() draws at 1 s with 100 of 200 files done, hence 100 files/s and one second left.
    EXPECT_TRUE(s.ends_with("\r 50%  100/200 files  100 files/s  0:01 left\n")) << s;
}

TEST_F(ProgressLineTest, ClearErasesTheLineAndANewPhaseMeasuresItsOwnRate) {
    auto l = line(true);
    l->update(files(7, 10));
    l->clear();
    // The erased text is 40 characters long, and clear() blanks exactly that many.
    EXPECT_EQ(written(),
              "\r 70%  7/10 files  -- files/s  --:-- left\r" + std::string(40, ' ') + "\r");
    l->restart();
    l->update({std::nullopt, Gauge{10 * MiB, 20 * MiB}, 0});  // resumed: 10 MiB were there
    wait(seconds(2));
    l->update({std::nullopt, Gauge{12 * MiB, 20 * MiB}, 0});
    // The first update of the phase set the start at 10 MiB, so 2 MiB in 2 s is 1 MiB/s and the 8
    // MiB left take 8 s.
    EXPECT_TRUE(written().ends_with("\r 60%  12.0 MiB/20.0 MiB  1.0 MiB/s  0:08 left"))
        << written();
    // The next phase shows at once, its shorter text padded over the old one.
    l->restart();
    l->update(files(1, 2));
    // 45 characters stood on the line and the new text has 39, so six spaces follow it.
    EXPECT_TRUE(written().ends_with("\r 50%  1/2 files  -- files/s  --:-- left      "))
        << written();
    l.reset();  // gone without finish: erased
    // Only 39 columns need blanking, because the padding of the last drawing is blank already.
    EXPECT_TRUE(written().ends_with("\r" + std::string(39, ' ') + "\r")) << written();
}

// update, clear, finish and the destructor all run here, with enough time between the updates for
// a redraw.
TEST_F(ProgressLineTest, WritesNothingWhenNotOnATerminal) {
    auto l = line(false);
    l->update(files(1, 2));
    wait(seconds(1));
    l->update(files(2, 2));
    l->clear();
    l->finish();
    l.reset();
    EXPECT_EQ(written(), "");
}

}  // namespace
}  // namespace corvath::tools
