// How many threads the test process has right now, to show that something
// that started a thread has ended it again.
#pragma once

#include <cstddef>

namespace corvath::testing {

std::size_t thread_count();

}  // namespace corvath::testing
