// The engine's own files: names a server or an archive may not use, and
// files and folders that are never written through a link planted in the
// client folder. Links are made on the real file system.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <string>

#include "corvath/core/base/made_folders.h"
#include "corvath/core/base/out_file.h"
#include "corvath/core/base/partial_file.h"
#include "corvath/core/base/paths.h"
#include "corvath/core/base/reserved_names.h"
#include "corvath/core/base/write_by_rename.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using corvath::core::client_file_path;
using corvath::core::is_own_file_name;
using corvath::core::MadeFolders;
using corvath::core::OutFile;
using corvath::core::PartialFile;
using corvath::core::PathError;
using corvath::core::ProgressQueue;
using corvath::core::write_by_rename;
using corvath::testing::read_file;
using corvath::testing::TempDir;

namespace {

TEST(OwnFileName, RefusesTheEnginesNamesInEveryDisguise) {
    const char* own[] = {
        "_corvath_manifest_serials.json",
        "_corvath_manifest_serials.json.part",
        "_Corvath_Manifest_Serials.JSON",    // Windows ignores case
        "_corvath_manifest_serials.json. ",  // and drops trailing dots and spaces
        "./_corvath_client.zip",
        "a/../_corvath_client.zip.part",
        "_corvath_client.zip.part.validator.tmp",
        "_corvath_anything_later",
        "element/game.exe.part",
        "element\\GAME.EXE.PART",
        "element/data.part/x.pck",
        "element/x.pck.unzipping",
        "a/b.validator",
        "_CORVA~1.JSO",               // the state file's 8.3 short name
        "element/GAMEE~12.PAR",       // a partial file's
        "element/a.pck:stream",       // an alternate data stream of a.pck
        "Corvath.exe.1.corvath-old",  // a running program set aside
        "bin/corvath-update.exe.2.CORVATH-OLD",
    };
    for (const char* key : own) EXPECT_TRUE(is_own_file_name(key)) << key;

    const char* game[] = {
        "element/elementclient.exe",
        "element/_corvath_notes.txt",  // the prefix is the client root's only
        "element/part",
        "data/a.partial",
        "data/parts/a.pck",
        "readme~.txt",
        "longername~1.txt",
        "x~1.jpeg",
        "x~1a.txt",
    };
    for (const char* key : game) EXPECT_FALSE(is_own_file_name(key)) << key;
}

TEST(OwnFileName, ClientFilePathRefusesOwnNamesAndTheRootLikeAClimb) {
    EXPECT_EQ(fs::path(client_file_path("/games/cv", "element/a.pck")).lexically_normal(),
              fs::path("/games/cv/element/a.pck").lexically_normal());
    // A key may spell the root out: the name it lands on is what counts.
    for (const char* key :
         {"_corvath_manifest_serials.json", "a/x.part", ".", "", "a/..", "../x",
          "/games/cv/_corvath_manifest_serials.json", "/games/cv/a/../_corvath_client.zip"})
        EXPECT_THROW(client_file_path("/games/cv", key), PathError) << key;
}

// Symbolic links, FIFOs and made folders swapped for links, on POSIX; the
// Windows side of opening own files is tested in the platform layer.
#ifndef _WIN32
class PlantedLinks : public ::testing::Test {
protected:
    TempDir client;
    TempDir outside;  // stands for anything beyond the client folder
    const fs::path victim = outside.write("victim.txt", "precious");
    corvath::core::DownloadMeter meter{std::make_shared<ProgressQueue>()};

    // `name` in the client folder made a symbolic link to the victim.
    fs::path plant_symlink(const std::string& name, const fs::path& to) {
        fs::path at = client.path() / name;
        fs::create_symlink(to, at);
        return at;
    }
    fs::path plant_hard_link(const std::string& name) {
        fs::path at = client.path() / name;
        fs::create_hard_link(victim, at);
        return at;
    }
    void expect_victim_untouched() {
        EXPECT_EQ(read_file(victim), "precious");
        EXPECT_EQ(fs::hard_link_count(victim), 1u);
    }
};

// A new file in place of whatever the name held: the link goes, its target
// stays as it was.
TEST_F(PlantedLinks, NewFilesReplaceALinkInsteadOfWritingThroughIt) {
    struct Case {
        const char* what;
        std::function<fs::path()> plant;
    };
    const Case cases[] = {
        {"symbolic link", [&] { return plant_symlink("f.part", victim); }},
        {"dangling link",
         [&] { return plant_symlink("f.part", outside.path() / "not-yet-there"); }},
        {"hard link", [&] { return plant_hard_link("f.part"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(client.path() / "f.part");
        const fs::path at = c.plant();
        OutFile out(at, OutFile::Mode::truncate);
        out.write("mine", 4);
        out.close();
        EXPECT_EQ(read_file(at), "mine");
        EXPECT_FALSE(fs::is_symlink(at));
        expect_victim_untouched();
        EXPECT_FALSE(fs::exists(outside.path() / "not-yet-there"));
    }
}

// The state file and a validator are written through write_by_rename: its
// temporary name was the road out of the client folder.
TEST_F(PlantedLinks, WriteByRenameNeverWritesThroughItsTemporaryName) {
    const fs::path state = client.path() / "_corvath_manifest_serials.json";
    plant_symlink("_corvath_manifest_serials.json.part", victim);
    write_by_rename(client.path() / "_corvath_manifest_serials.json.part", state, "{}\n");
    EXPECT_EQ(read_file(state), "{}\n");
    expect_victim_untouched();
}

// Continuing a file after its bytes: a link under the name is refused, and a
// partial file that is one counts as nothing, so the download starts over.
TEST_F(PlantedLinks, ContinuedFilesMustBePlainFilesOfTheirOwn) {
    for (bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        fs::remove(client.path() / "f.part");
        const fs::path at = symbolic ? plant_symlink("f.part", victim) : plant_hard_link("f.part");
        EXPECT_THROW(OutFile(at, OutFile::Mode::append), std::system_error);

        PartialFile part(at);
        EXPECT_EQ(part.length(), 0u);
        part.open(part.length() > 0, 0, meter);
        part.write("new", 3);
        part.close();
        EXPECT_EQ(read_file(at), "new");
        expect_victim_untouched();
    }
}

TEST_F(PlantedLinks, AFifoUnderThePartialNameIsRefusedWithoutWaiting) {
    const fs::path at = client.path() / "f.part";
    ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    EXPECT_THROW(OutFile(at, OutFile::Mode::append), std::system_error);
    OutFile fresh(at, OutFile::Mode::truncate);  // replaced by a plain file
    fresh.close();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
}

// A folder the engine made and someone then swapped for a link is refused;
// a link that was there before (a data folder moved to another drive) is
// the player's choice and is followed.
TEST_F(PlantedLinks, FoldersTheEngineMadeMustStayFolders) {
    MadeFolders folders;
    const fs::path made = client.path() / "element" / "new";
    folders.create(made / "deeper");
    EXPECT_NO_THROW(folders.check(made / "deeper" / "x.part"));

    fs::remove_all(made);
    fs::create_directory_symlink(outside.path(), made);
    EXPECT_THROW(folders.check(made / "x.part"), fs::filesystem_error);
    EXPECT_THROW(folders.check(made / "deeper" / "x.part"), fs::filesystem_error);

    const fs::path moved = client.path() / "data";
    fs::create_directory_symlink(outside.path(), moved);
    MadeFolders later;
    later.create(moved / "sub");
    EXPECT_NO_THROW(later.check(moved / "sub" / "x.part"));
    EXPECT_TRUE(fs::is_directory(outside.path() / "sub"));
}

#endif

}  // namespace
