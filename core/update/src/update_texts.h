// Every line the update worker shows the player, in one place. Patterns keep
// their printf-style holes; fill() puts the values in, in order.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace corvath::core::texts {

inline constexpr const char* CHECKING = "正在检查更新…";
// Has no hole and ends in a space because the worker appends the URL with a plain +; ILLEGAL_PATH
// and RETRY work the same way.
inline constexpr const char* FETCHING_MANIFEST = "拉取清单 ";
// Takes the attempt number, then the reason. Logged when the last mirror of a round fails; the
// mirrors before it in the round use MANIFEST_SOURCE_FAILED.
inline constexpr const char* MANIFEST_ATTEMPT_FAILED = "拉取清单第 %d 次失败:%s";
inline constexpr const char* MANIFEST_SOURCE_FAILED = "从 %s 拉取清单失败:%s";
inline constexpr const char* SIGNATURE_INVALID = "清单签名无效";
inline constexpr const char* SIGNATURE_MISSING = "清单签名无效 (取不到 manifest.json.sig:%s)";
inline constexpr const char* SERIAL_MALFORMED = "清单序号无效 (serial 应为非负整数,实为 %s)";
inline constexpr const char* SERIAL_OLDER = "清单比已安装的旧 (序号 %d,已安装 %d)";
inline constexpr const char* SERIAL_BELOW_MINIMUM = "清单过旧 (序号 %d,本启动器至少需要 %d)";
inline constexpr const char* CHANNEL_MALFORMED = "清单渠道无效 (channel 应为文本,实为 %s)";
inline constexpr const char* CHANNEL_OTHER = "清单渠道不符 (清单为 %s,本启动器为 %s)";
// Stands in for an empty channel on either side of CHANNEL_OTHER, which would otherwise show a
// blank.
inline constexpr const char* NO_CHANNEL = "(无)";
inline constexpr const char* EXPIRES_MALFORMED = "清单有效期无效 (expires 应为 UTC 时间,实为 %s)";
// Shows the manifest's own expiry time, without the allowance the worker adds before it refuses.
inline constexpr const char* MANIFEST_EXPIRED = "清单已过期 (有效至 %s)";
inline constexpr const char* SERIAL_NOT_SAVED = "无法记录清单序号:%s";
inline constexpr const char* SERVER_UNREACHABLE = "无法连接更新服务器:%s\n你仍可直接进入游戏。";
inline constexpr const char* MANIFEST_EMPTY = "清单为空或格式异常,你仍可直接进入游戏。";
inline constexpr const char* VERIFYING = "正在校验本地文件…";
inline constexpr const char* VERIFY_COUNT = "校验 %d/%d …";
inline constexpr const char* ILLEGAL_PATH = "跳过非法路径 ";
inline constexpr const char* UP_TO_DATE = "已是最新版本";
inline constexpr const char* NOTHING_TO_DO = "无需更新,共 %d 个文件已校验。";
inline constexpr const char* UPDATING = "正在更新 (%d 个文件待下载)…";
inline constexpr const char* DOWNLOADING = "正在下载 %s (%d/%d)";
inline constexpr const char* SKIPPED = "跳过(服务器暂无、非必需):%s";
inline constexpr const char* FAILED_FOR_NOW = "暂时失败:%s (%s),稍后重试";
inline constexpr const char* RETRYING_FILES = "正在重试 %d 个未完成文件…";
inline constexpr const char* RETRY = "重试 ";
inline constexpr const char* STILL_FAILING = "仍失败:%s (%s)";
// The wording after the name hole already says "and others", so the worker passes at most six
// names and never adds MORE_NAMES here.
inline constexpr const char* FILES_UNFINISHED =
    "有 %d 个文件因网络原因没下完(%s 等)。\n这些多为非必需资源,通常不影响游戏 —— "
    "可直接点【开始游戏】,或换个网络稍后重开启动器(已下好的不会重下)。";
// Unlike FILES_UNFINISHED, the pattern does not say that names were left out: the worker appends
// MORE_NAMES to the list when more than six files are in use.
inline constexpr const char* FILES_IN_USE =
    "有 %d 个文件正被其他程序占用,无法替换(%s)。\n请关闭正在运行的游戏后重开启动器,"
    "即可完成更新(已下好的不会重下)。";
inline constexpr const char* NO_ROOM = "%s,请清理磁盘后重开启动器。\n你仍可直接进入游戏。";
inline constexpr const char* MOSTLY_DONE = "主要更新已完成";
inline constexpr const char* DONE_WITH_SKIPS =
    "完成。%d 个非必需资源服务器暂缺,已跳过(不影响游戏)。";
inline constexpr const char* UPDATE_DONE = "更新完成";
inline constexpr const char* UPDATED_FILES = "成功更新 %d 个文件。";
inline constexpr const char* UPDATE_ERROR = "更新出错:%s";
inline constexpr const char* NETWORK_RETRY = "网络不稳,正在重试 %s (%d/%d)…";
inline constexpr const char* DIGEST_MISMATCH = "校验不一致 (期望 %s 实得 %s)";
inline constexpr const char* FILE_IN_USE = "文件正被其他程序占用,无法替换";
inline constexpr const char* BODY_TOO_LONG = "服务器发来的数据超过文件长度 %s 字节";
// Becomes the what() text of SkipMissing, with the file's key first and the HTTP status second.
inline constexpr const char* SKIP_MISSING = "%s (HTTP %d)";
inline constexpr const char* NAME_SEPARATOR = "、";
inline constexpr const char* MORE_NAMES = " 等";

namespace detail {

// Numbers go through std::to_string, so a floating-point value gets six decimals and a char shows
// as its code. Other types must convert explicitly to std::string; a null C string must not be
// passed.
template <typename T>
std::string as_text(const T& v) {
    if constexpr (std::is_arithmetic_v<T>)
        return std::to_string(v);
    else
        return std::string(v);
}

// Ends the recursion once no values are left: the rest of the pattern goes out as it is, including
// any hole still in it.
inline void fill_into(std::string& out, std::string_view pattern) { out.append(pattern); }

// Fills the first hole with `first` and recurses on what follows it. For "%s (%d/%d)" with
// "a.pck", 2 and 5, the calls append "a.pck", then " (2", then "/5", and the last one adds ")".
template <typename T, typename... Rest>
void fill_into(std::string& out, std::string_view pattern, const T& first, const Rest&... rest) {
    // Any "%" counts as a hole whatever letter follows, so %d and %s are interchangeable, and "%%"
    // would take a value instead of printing a percent sign.
    auto hole = pattern.find('%');
    // With no hole left, or a lone "%" at the very end, the remaining values are dropped without
    // an error. The size check also keeps hole + 2 within the pattern, so the substr below cannot
    // throw.
    if (hole == std::string_view::npos || hole + 1 >= pattern.size()) {
        out.append(pattern);
        return;
    }
    out.append(pattern.substr(0, hole));
    out.append(as_text(first));
    // Only the pattern's remainder is searched again, never the text already put in, so a "%"
    // inside a file name or an error message stays as it is.
    fill_into(out, pattern.substr(hole + 2), rest...);
}

}  // namespace detail

// fill("%s (HTTP %d)", key, 404): each "%s" or "%d" takes the next value.
template <typename... Args>
std::string fill(std::string_view pattern, const Args&... args) {
    std::string out;
    detail::fill_into(out, pattern, args...);
    return out;
}

}  // namespace corvath::core::texts
