// The updater.ini reader: any bytes are either refused or read; a key read
// back never fails.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvath/core/base/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto ini = corvath::core::IniFile::parse(text)) {
        (void)ini->get("updater", "base_url");
        (void)ini->get("updater", "BASE_URL");
    }
    return 0;
}
