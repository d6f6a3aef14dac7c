// The names the engine keeps for its own files in the client folder, and the
// rule that keeps a patch server or an archive from naming them: a signed
// manifest listing the serial state could otherwise reset the rollback
// protection, and one listing a partial file could feed a download its bytes.
#pragma once

#include <string>
#include <string_view>

namespace corvath::core {

// Names in the client root that start with this are the launcher's own.
inline constexpr const char* OWN_PREFIX = "_corvath_";
// The highest manifest serial accepted from each patch server.
inline constexpr const char* SERIAL_STATE_NAME = "_corvath_manifest_serials.json";
// The full-client archive while it is downloaded, tested and unpacked.
inline constexpr const char* CLIENT_ZIP_NAME = "_corvath_client.zip";
// Beside any file while it is downloaded, and while an archive member is
// written; beside a partial archive, the validator of the answer it came in.
inline constexpr const char* PARTIAL_SUFFIX = ".part";
inline constexpr const char* EXTRACT_SUFFIX = ".unzipping";
inline constexpr const char* VALIDATOR_SUFFIX = ".validator";
// A running program's file renamed aside so that its new build could take
// the name ("Corvath.exe.1.corvath-old"); removed at the next start.
inline constexpr const char* SET_ASIDE_SUFFIX = ".corvath-old";

// True when the relative path `relpath` (either separator, "." and ".."
// resolved as safe_join resolves them) names one of the engine's own files
// or could name one on Windows: a top-level name with OWN_PREFIX, any
// component ending in one of the suffixes, compared without regard to ASCII
// case and to the dots and spaces Windows drops from the end of a name; a
// component holding ":" (an alternate data stream); and a component shaped
// like a generated 8.3 short name ("_CORVA~1.JSO"), which Windows resolves
// to a long name.
bool is_own_file_name(std::string_view relpath);

// The path of the client file a manifest key or an archive member names:
// safe_join, and refused with a PathError as well when the path it gives,
// below the root, is one of the engine's own (is_own_file_name).
std::string client_file_path(const std::string& root, const std::string& relpath);

}  // namespace corvath::core
