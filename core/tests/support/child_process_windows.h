// The Windows command line of a child, open to tests.
#pragma once

#ifdef _WIN32

#include <string>

namespace corvath::testing {

// `arg` as one argument of a command line that CommandLineToArgvW and the C
// runtime read back as it was: quoted when it is empty or holds a blank or a
// quote, with the backslashes before a quote doubled.
std::wstring quote_argument(const std::wstring& arg);

}  // namespace corvath::testing

#endif  // _WIN32
