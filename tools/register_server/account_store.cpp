/*
 * Keeps user names and password hashes in an SQLite table over one connection that lives as long
 * as the store. The constructor opens the file and makes the table; add and password_hash then
 * each prepare, bind and step a statement of their own. The result of the step decides the
 * outcome, and unexpected results become exceptions through fail.
 */
#include "account_store.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace corvath::register_server {

namespace {

// Finalizes the statement on every way out, exceptions included. sqlite3_close refuses to close a
// connection that still has statements.
struct StatementFree {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFree>;

[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) fail(db, "prepare");
    return Statement(s);
}

void bind_text(sqlite3* db, sqlite3_stmt* s, int index, const std::string& text) {
    // Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the text, so `text` need
    // not outlive this call.
    if (sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        fail(db, "bind");
}

}  // namespace

AccountStore::AccountStore(const std::filesystem::path& file) {
    // One connection shared by the server's threads: SQLite serialises it.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle, which holds the message and has to be closed;
        // the message is copied before that.
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open " + file.string() + ": " + message);
    }
    // Step results carry the exact kind of failure, so no thread has to ask
    // the shared connection for its last error.
    sqlite3_extended_result_codes(db_, 1);
    // Waits up to 5 seconds for a lock held by another connection before a step fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    // NOCASE on the column applies to the key and to lookups alike, so "Anna" and "anna" are one
    // name; it folds ASCII letters only.
    auto create = prepare(db_,
                          "CREATE TABLE IF NOT EXISTS accounts ("
                          " username TEXT PRIMARY KEY COLLATE NOCASE,"
                          " password_hash TEXT NOT NULL,"
                          " created_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now')))");
    if (sqlite3_step(create.get()) != SQLITE_DONE) fail(db_, "create table");
}

AccountStore::~AccountStore() { sqlite3_close(db_); }

AccountStore::Added AccountStore::add(const std::string& username,
                                      const std::string& password_hash) {
    // There is no lookup first: the primary key decides, so of two threads adding the same name
    // only one succeeds.
    auto insert = prepare(db_, "INSERT INTO accounts (username, password_hash) VALUES (?1, ?2)");
    bind_text(db_, insert.get(), 1, username);
    bind_text(db_, insert.get(), 2, password_hash);
    const int rc = sqlite3_step(insert.get());
    if (rc == SQLITE_DONE) return Added::added;
    // This code appears only because extended result codes are on; without them the step would
    // return the general SQLITE_CONSTRAINT.
    if (rc == SQLITE_CONSTRAINT_PRIMARYKEY) return Added::name_taken;
    fail(db_, "insert");
}

std::optional<std::string> AccountStore::password_hash(const std::string& username) {
    auto select = prepare(db_, "SELECT password_hash FROM accounts WHERE username = ?1");
    bind_text(db_, select.get(), 1, username);
    const int rc = sqlite3_step(select.get());
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail(db_, "select");
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
    // The column's text belongs to the statement, so it is copied before `select` is finalized.
    return std::string(text ? text : "");
}

}  // namespace corvath::register_server
