// The fixed texts the registration client hands to the player.
#pragma once

namespace corvath::register_api::detail {

inline constexpr const char* BAD_NAME = "账号名需 3-16 位字母 / 数字 / 下划线";
inline constexpr const char* BAD_PASSWORD = "密码长度需 6-32 位";
inline constexpr const char* NETWORK_FAILED = "网络连接失败,请检查网络后重试";
// The whole exchange ran past its bound.
inline constexpr const char* TIMED_OUT = "注册超时,请检查网络后重试";
inline constexpr const char* FAILED = "注册失败";
// Followed by the status code and a closing parenthesis.
inline constexpr const char* FAILED_HTTP = "注册失败 (HTTP ";

}  // namespace corvath::register_api::detail
