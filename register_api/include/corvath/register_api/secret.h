// Overwriting the player's password once it is no longer needed.
#pragma once

#include <cstddef>
#include <string>

namespace corvath::register_api {

// Overwrites `n` bytes at `data` in a way the compiler may not leave out.
void wipe(char* data, std::size_t n) noexcept;

// Overwrites the characters of `secret` and empties it; its buffer stays
// allocated, so no copy goes back to the allocator.
inline void wipe(std::string& secret) noexcept {
    wipe(secret.data(), secret.size());
    secret.clear();
}

}  // namespace corvath::register_api
