/*
 * Supplies a sleep function that blocks the calling thread, fractions of a second included.
 */
#include "corvath/core/base/sleeper.h"

#include <chrono>
#include <thread>

namespace corvath::core {

Sleeper real_sleeper() {
    return
        [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
}

}  // namespace corvath::core
