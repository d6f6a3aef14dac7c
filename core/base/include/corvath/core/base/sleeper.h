// Pauses between retries go through one sleeper, so tests can run the real
// retry logic without waiting; the program always uses real_sleeper().
#pragma once

#include <functional>

namespace corvath::core {

using Sleeper = std::function<void(double seconds)>;

Sleeper real_sleeper();

}  // namespace corvath::core
