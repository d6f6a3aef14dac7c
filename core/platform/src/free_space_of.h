// The system call behind free_space, for a folder that exists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace corvath::platform::detail {

std::optional<std::uint64_t> free_space_of(const std::filesystem::path& existing);

}  // namespace corvath::platform::detail
