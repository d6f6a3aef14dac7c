// The demo accounts in one SQLite file: name and password hash.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

struct sqlite3;

namespace corvath::register_server {

class AccountStore {
public:
    enum class Added { added, name_taken };

    // Opens (and on first use creates) the database. Throws on failure.
    explicit AccountStore(const std::filesystem::path& file);
    ~AccountStore();
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    // Names are unique without regard to case. Throws on database failure.
    Added add(const std::string& username, const std::string& password_hash);
    // The stored hash, or nothing for an unknown name.
    std::optional<std::string> password_hash(const std::string& username);

private:
    sqlite3* db_ = nullptr;
};

}  // namespace corvath::register_server
