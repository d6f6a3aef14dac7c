// How worker texts are fitted into the window's one-line detail field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvath::launcher {

// The first `n` code points of a UTF-8 text (a Chinese character counts
// one), never splitting a character.
std::string first_code_points(std::string_view utf8, std::size_t n);

// Every line break ("\r\n", "\n" or "\r") replaced by two spaces.
std::string one_line(std::string_view text);

}  // namespace corvath::launcher
