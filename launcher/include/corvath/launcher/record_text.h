// How worker texts are fitted into the window's one-line detail field.
#pragma once

#include <string>
#include <string_view>

namespace corvath::launcher {

// Every line break ("\r\n", "\n" or "\r") replaced by two spaces.
std::string one_line(std::string_view text);

}  // namespace corvath::launcher
