// corvath-update's progress line as the workers' records move it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "record_progress.h"

namespace corvath::tools {
namespace {

using core::ProgressMessage;

struct Terminal {
    Terminal() : file(std::tmpfile()) {}
    ~Terminal() { std::fclose(file); }
    std::string shown() {
        std::fflush(file);
        std::rewind(file);
        std::string s;
        for (int c; (c = std::fgetc(file)) != EOF;) s.push_back(static_cast<char>(c));
        return s;
    }
    std::FILE* file;
};

// Each record as corvath-update hands it on: room made, record taken, line shown.
std::string shown_for(const std::vector<ProgressMessage>& records, bool shares_terminal = false) {
    Terminal t;
    {
        ProgressLine line(t.file, true, [] { return ProgressLine::Clock::time_point{}; });
        RecordProgress progress(line, shares_terminal);
        for (const auto& r : records) {
            progress.make_room();
            progress.take(r);
            progress.show();
        }
    }
    return t.shown();
}

// The worker's smoothed speed and time left stand in for the tool's own
// average as soon as a "rate" record comes, until the next phase.
TEST(RecordProgress, TheWorkersRateIsShownWhenItGivesOne) {
    const std::string shown = shown_for(
        {
            ProgressMessage::total(200 << 20),
            ProgressMessage::progress(1 << 20),
            ProgressMessage::rate(3 << 20, 65),
            ProgressMessage::progress(2 << 20),
            ProgressMessage::total(10 << 20),
            ProgressMessage::progress(1 << 20),
        },
        true);  // every record redraws the line
    EXPECT_NE(shown.find("3.0 MiB/s  1:05 left"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("3.0 MiB/s", shown.rfind("10.0 MiB")), std::string::npos) << shown;
}

TEST(RecordProgress, DownloadsCountBytesAndUnpackingCountsFiles) {
    const std::string shown = shown_for({
        ProgressMessage::status("正在下载完整客户端…"),
        ProgressMessage::total(3 << 20),
        ProgressMessage::progress(1 << 20),
        ProgressMessage::progress(3 << 20),
        ProgressMessage::status("正在校验安装包…"),
        ProgressMessage::detail("检查 zip 完整性…"),
        ProgressMessage::total(40),
        ProgressMessage::progress(1),
        ProgressMessage::status("正在解压客户端… 15/40"),
        ProgressMessage::progress(39),
        ProgressMessage::status("客户端安装完成,正在检查更新…"),
        ProgressMessage::cold_done(),
    });
    EXPECT_NE(shown.find("\r 33%  1.0 MiB/3.0 MiB  "), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r  2%  1/40 files  "), std::string::npos) << shown;
    // The phase is complete with its terminal record, though no "progress"
    // says so; the line then ends.
    EXPECT_TRUE(shown.ends_with("\r100%  40/40 files  -- files/s  0:00 left\n")) << shown;
}

// An update counts its files by the detail the worker puts as it begins
// each one; a detail of another shape counts nothing.
TEST(RecordProgress, AnUpdateCountsItsFilesAsWellAsItsBytes) {
    const std::string shown = shown_for({
        ProgressMessage::total(300),
        ProgressMessage::detail("正在下载 data/a b (1).pak (2/3)"),
        ProgressMessage::progress(100),
        ProgressMessage::detail("正在下载 data/c.pak (3/3)"),
        ProgressMessage::done(),
    });
    EXPECT_TRUE(shown.starts_with("\r 33%  1/3 files  100 B/300 B  ")) << shown;
    EXPECT_NE(shown.find("\r100%  3/3 files  300 B/300 B  --/s  0:00 left"), std::string::npos)
        << shown;
    for (const char* other :
         {"正在下载 data/c.pak (4/3)", "正在下载 data/c.pak (0/3)", "data/b.pak 暂时失败 (1/3)",
          "正在下载 data/c.pak (x/3)", "正在下载 data/c.pak 3/3"}) {
        const std::string line =
            shown_for({ProgressMessage::total(300), ProgressMessage::detail(other),
                       ProgressMessage::progress(100)});
        EXPECT_TRUE(line.starts_with("\r 33%  100 B/300 B  ")) << other << ": " << line;
    }
}

// The bytes an update fetched against the size of what it updated: what the
// delta rebuilds' "method" records say they did not fetch is taken off.
TEST(RecordProgress, SummaryTellsWhatDeltaSaved) {
    const auto summary = [](const std::vector<ProgressMessage>& records) {
        Terminal t;
        ProgressLine line(t.file, false);
        RecordProgress progress(line, false);
        for (const auto& r : records) progress.take(r);
        return progress.summary();
    };
    const auto method = ProgressMessage::method;
    EXPECT_EQ(summary({ProgressMessage::total(1000),
                       method("data/a.pck: delta, 10.0 % fetched (50 of 500 bytes)"),
                       method("data/b.pck: delta given up: block table with the wrong digest"),
                       ProgressMessage::progress(1000), ProgressMessage::done()}),
              "fetched at most 550 of 1000 bytes (55.0 %) for the files it updated; delta data "
              "saved 450");
    EXPECT_EQ(summary({ProgressMessage::total(1000), ProgressMessage::done_skips(1)}),
              "fetched at most 1000 of 1000 bytes (100.0 %) for the files it updated; delta "
              "data saved 0");
    // Nothing updated: after an error, an install with nothing left to update.
    EXPECT_EQ(summary({ProgressMessage::total(1000), ProgressMessage::error("x")}), "");
    EXPECT_EQ(summary({ProgressMessage::total(5000), ProgressMessage::progress(5000),
                       ProgressMessage::status("正在校验安装包…"), ProgressMessage::total(4),
                       ProgressMessage::progress(4), ProgressMessage::cold_done(),
                       ProgressMessage::done()}),
              "");
}

TEST(RecordProgress, NothingBeforeTheFirstProgressAndNothingLeftAfterAnError) {
    EXPECT_EQ(shown_for({ProgressMessage::status("…"), ProgressMessage::total(100),
                         ProgressMessage::done()}),
              "");
    const std::string shown = shown_for(
        {ProgressMessage::total(100), ProgressMessage::progress(10), ProgressMessage::error("x")});
    EXPECT_TRUE(shown.ends_with("\r" + std::string(shown.find("left") + 3, ' ') + "\r")) << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
}

TEST(RecordProgress, MakesRoomForRecordsOnTheSameTerminal) {
    const std::vector<ProgressMessage> records{
        ProgressMessage::total(100), ProgressMessage::progress(10), ProgressMessage::detail("a"),
        ProgressMessage::detail("b"), ProgressMessage::done()};
    const std::string line = "\r 10%  10 B/100 B  --/s  --:-- left";
    const std::string erase = "\r" + std::string(line.size() - 1, ' ') + "\r";
    const std::string last = "\r100%  100 B/100 B  --/s  0:00 left\n";
    // Erased before each record would be printed and drawn again after it;
    // the last drawing once, below the last record.
    EXPECT_EQ(shown_for(records, true), line + erase + line + erase + line + erase + last);
    // Apart, the line is drawn at most ten times a second, then ended.
    EXPECT_EQ(shown_for(records, false), line + last);
}

}  // namespace
}  // namespace corvath::tools
