// corvath-mkmanifest CLIENT_DIR OUT_DIR: publishes a client folder as a patch.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "arguments.h"
#include "publish.h"

int main(int argc, char** argv) {
    const auto args =
        corvath::tools::parse_arguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!args) {
        std::fprintf(stderr,
                     "usage: corvath-mkmanifest CLIENT_DIR OUT_DIR\n"
                     "Writes OUT_DIR/manifest.json and OUT_DIR/files/<key> for every file under\n"
                     "CLIENT_DIR; serve OUT_DIR with any static web server that honours byte\n"
                     "ranges and point the launcher's base URL at it.\n");
        return 2;
    }
    const std::filesystem::path &client = args->client, &out = args->out;
    try {
        auto s = corvath::tools::publish(client, out);
        std::printf("wrote %s: %zu files, %llu bytes\n", (out / "manifest.json").c_str(), s.files,
                    static_cast<unsigned long long>(s.bytes));
        std::printf("wrote %s: %zu copies\n", (out / "files").c_str(), s.copies);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvath-mkmanifest: %s\n", e.what());
        return 1;
    }
}
