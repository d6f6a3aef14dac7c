// Sets or clears an environment variable for the life of the object, through
// the wide interface on Windows so Chinese values arrive unchanged.
#pragma once

#include <optional>
#include <string>

#include "corvath/platform/environment.h"

#ifdef _WIN32
#include <windows.h>

#include "corvath/platform/wide.h"
#else
#include <cstdlib>
#endif

namespace corvath::platform::testing {

inline void set_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    SetEnvironmentVariableW(widen(name).c_str(), value ? widen(*value).c_str() : nullptr);
#else
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
#endif
}

class EnvGuard {
public:
    EnvGuard(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)), old_(env_utf8(name_.c_str())) {
        set_env(name_, value);
    }
    ~EnvGuard() { set_env(name_, old_); }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace corvath::platform::testing
