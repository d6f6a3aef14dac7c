/*
 * Turns a JSON registration request into an account and a JSON answer. mount() hooks handle() into
 * the HTTP server; handle() asks the limiter, checks the shape of the request and passes the name
 * and password to create(), which validates, hashes and stores them. The store and the limiter are
 * held by reference and must outlive the service.
 */
#include "register_service.h"

#include <corvath/register_api/register.h>
#include <httplib.h>
#include <openssl/crypto.h>

#include <nlohmann/json.hpp>

#include "password_hash.h"

namespace corvath::register_server {

namespace {

using nlohmann::json;

constexpr const char* NAME_TAKEN = "该账号名已被注册";
constexpr const char* TOO_MANY = "请求过于频繁，请稍后再试";
constexpr const char* BAD_REQUEST = "请求格式不正确";
constexpr const char* SERVER_ERROR = "服务器暂时无法完成注册，请稍后再试";
// The largest request body read at all.
constexpr std::size_t MAX_BODY = 16 * 1024;

Answer refuse(int status, const std::string& error) {
    return {status, json{{"ok", false}, {"error", error}}.dump()};
}

}  // namespace

RegisterService::RegisterService(AccountStore& store, RateLimiter& limiter)
    : store_(store), limiter_(limiter) {}

Answer RegisterService::handle(const std::string& body, const std::string& address) {
    // Asked before the body is parsed, so malformed requests use up the allowance too.
    if (!limiter_.allow(address)) return refuse(429, TOO_MANY);
    // With exceptions off, bad JSON gives a discarded value, which is_object() below turns into a
    // 400.
    json request = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!request.is_object() || !request.contains("username") || !request.contains("password") ||
        !request["username"].is_string() || !request["password"].is_string())
        return refuse(400, BAD_REQUEST);
    // A reference, not a copy, so that the cleanse below overwrites the string held inside the
    // JSON object.
    auto& password = request["password"].get_ref<std::string&>();
    Answer answer = create(request["username"].get<std::string>(), password);
    OPENSSL_cleanse(password.data(), password.size());
    return answer;
}

Answer RegisterService::create(const std::string& username, std::string& password) {
    // The same rule as the launcher's, so a name it lets through is never
    // refused here and the other way round.
    if (auto refusal = register_api::validate(username, password)) return refuse(400, *refusal);
    // The name is not looked up beforehand: add() itself reports a taken one, after the hash has
    // been computed.
    try {
        if (store_.add(username, hash_password(password)) == AccountStore::Added::name_taken)
            return refuse(409, NAME_TAKEN);
    } catch (const std::exception&) {
        return refuse(500, SERVER_ERROR);
    }
    return {200, json{{"ok", true}, {"username", username}}.dump()};
}

void RegisterService::mount(httplib::Server& server) {
    server.set_payload_max_length(MAX_BODY);
    // The handler keeps `this`, so the service must outlive the server's use of it.
    server.Post(REGISTER_PATH, [this](const httplib::Request& req, httplib::Response& res) {
        Answer answer = handle(req.body, req.remote_addr);
        res.status = answer.status;
        res.set_content(answer.body, "application/json; charset=utf-8");
    });
}

}  // namespace corvath::register_server
