// Client archives: the test and the extraction into a scratch client root.
// Either may refuse the archive with an exception; neither may crash, and
// nothing may appear beside the root.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "corvath/core/install/archive.h"

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("corvath-fuzz-" + std::to_string(::getpid()));
    fs::path root = dir / "root";
    fs::path zip = dir / "a.zip";
    Scratch() { fs::create_directories(root); }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    fs::remove_all(scratch.root);
    fs::create_directories(scratch.root);
    std::ofstream(scratch.zip, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        corvath::core::test_archive(scratch.zip.string());
    } catch (const std::exception&) {
    }
    corvath::core::ProgressQueue q;
    try {
        corvath::core::extract_archive(scratch.zip.string(), scratch.root.string(), q);
    } catch (const std::exception&) {
    }
    for (const auto& e : fs::directory_iterator(scratch.dir))
        if (e.path() != scratch.root && e.path() != scratch.zip) std::abort();
    for (const auto& e : fs::recursive_directory_iterator(scratch.root))
        if (e.is_symlink()) std::abort();
    return 0;
}
