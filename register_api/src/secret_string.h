// Strings that may hold the player's password. Their heap buffers are wiped
// before they go back to the allocator, growth included, so no freed block
// keeps a copy; `Wipe` clears what a string holds when it leaves scope, which
// also covers short strings kept inside the string object itself.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "corvath/register_api/secret.h"

namespace corvath::register_api::detail {

template <class T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        register_api::wipe(reinterpret_cast<char*>(p), n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }

    template <class U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
};

using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// Clears the characters of a string when the scope ends.
template <class String>
class Wipe {
public:
    explicit Wipe(String& s) : s_(s) {}
    ~Wipe() { register_api::wipe(s_.data(), s_.size()); }
    Wipe(const Wipe&) = delete;
    Wipe& operator=(const Wipe&) = delete;

private:
    String& s_;
};

}  // namespace corvath::register_api::detail
