/*
 * Hands the platform layer's executable folder on to core callers.
 */
#include "corvath/core/base/paths.h"
#include "corvath/platform/exe_dir.h"

namespace corvath::core {

std::string app_dir() { return platform::executable_dir(); }

}  // namespace corvath::core
