#include "corvath/register_api/register.h"

namespace corvath::register_api {

std::optional<std::string> validate(std::string_view, std::string_view) { return std::nullopt; }

Result register_account(const std::string&, const std::string&, double) {
    return {false, "网络连接失败,请检查网络后重试"};
}

}  // namespace corvath::register_api
