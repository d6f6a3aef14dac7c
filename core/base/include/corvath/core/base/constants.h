// Constants of the update engine: folders of the client, time-outs, piece
// sizes, retry counts and the built-in endpoints (set at configure time).
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "corvath/settings.h"

namespace corvath::core {

inline const std::string DEFAULT_BASE_URL = settings::DEFAULT_BASE_URL;
inline const std::string CLIENT_ZIP_URL = settings::CLIENT_ZIP_URL;
inline const std::string CLIENT_ZIP_HOST = settings::CLIENT_ZIP_HOST;

inline constexpr const char* ELEMENT_SUBDIR = "element";
inline constexpr const char* GAME_EXE = "elementclient.exe";

// Seconds allowed for connecting and for each single wait for data.
inline constexpr int NET_TIMEOUT = 60;
// Seconds one fetch of the patch manifest, or of its signature, may take in
// all: a server sending a byte now and then must not hold the check forever.
inline constexpr int MANIFEST_DEADLINE = 60;
// Piece size for hashing, downloading and unpacking.
inline constexpr std::size_t CHUNK = 1048576;
// Download attempts per patch file and for the full-client archive.
inline constexpr int RETRIES = 5;
inline constexpr int ZIP_RETRIES = 8;

using HeaderSet = std::map<std::string, std::string>;

// Every request starts from a copy of this set; nobody changes the set itself.
inline const HeaderSet UA = {{"User-Agent", "CorvathLauncher/2.0"}};

}  // namespace corvath::core
