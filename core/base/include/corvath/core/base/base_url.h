// Which patch server to use: environment, then updater.ini, then built-in.
#pragma once

#include <string>

namespace corvath::core {

// The patch base URL without trailing "/". Never fails.
std::string load_base_url();

// The same with the environment value and the launcher's folder given, for
// callers that look elsewhere (tools) and for tests.
std::string load_base_url_from(const char* env_value, const std::string& ini_dir);

}  // namespace corvath::core
