#include "outcome.h"

#include <nlohmann/json.hpp>

#include "messages.h"

namespace corvath::register_api::detail {

namespace {

using nlohmann::json;

// The answer's body when it is a JSON object in UTF-8; the parser refuses
// ill-formed UTF-8 inside strings.
std::optional<json> json_object(const std::optional<std::string>& body) {
    if (!body) return std::nullopt;
    json value = json::parse(*body, nullptr, /*allow_exceptions=*/false);
    if (!value.is_object()) return std::nullopt;
    return value;
}

// Only the JSON value true: the text "false", a list or a number is not a
// server saying that the account exists.
bool counts_as_success(const json& answer) {
    auto it = answer.find("ok");
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}

// A member's text; a value that is not a string counts as absent.
std::optional<std::string> text_member(const json& answer, const char* name) {
    auto it = answer.find(name);
    if (it == answer.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string http_failure(long status) { return FAILED_HTTP + std::to_string(status) + ")"; }

}  // namespace

Result classify(long status, const std::optional<std::string>& body, const std::string& sent_name) {
    const bool success_status = status >= 200 && status <= 299;
    const auto answer = json_object(body);
    if (!answer) return {false, http_failure(status)};
    if (success_status && counts_as_success(*answer))
        return {true, text_member(*answer, "username").value_or(sent_name)};
    const auto error = text_member(*answer, "error");
    if (error) return {false, *error};
    return {false, success_status ? std::string(FAILED) : http_failure(status)};
}

}  // namespace corvath::register_api::detail
