#include "request_body.h"

#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace corvath::register_api::detail {

namespace {

// A JSON value whose strings live in wiped buffers.
using SecretJson = nlohmann::basic_json<std::map, std::vector, SecretString>;

// One JSON string literal, quotes included, through the library's ASCII-only
// serializer.
SecretString json_string(std::string_view text) {
    SecretString copy;
    copy.reserve(text.size() + 16);  // on the heap from the start: wiped when freed
    copy.append(text);
    SecretJson value(std::move(copy));
    Wipe held(value.get_ref<SecretString&>());
    return value.dump(-1, ' ', /*ensure_ascii=*/true);
}

}  // namespace

SecretString request_body(std::string_view username, std::string_view password) {
    // The library writes objects without spaces ({"a":1,"b":2}); the
    // separators are put in here and each value comes from the library.
    SecretString name = json_string(username);
    Wipe name_wipe(name);
    SecretString pass = json_string(password);
    Wipe pass_wipe(pass);

    static constexpr std::string_view open = "{\"username\": ";
    static constexpr std::string_view middle = ", \"password\": ";
    SecretString body;
    body.reserve(open.size() + name.size() + middle.size() + pass.size() + 1);
    body.append(open).append(name).append(middle).append(pass).append("}");
    return body;
}

}  // namespace corvath::register_api::detail
