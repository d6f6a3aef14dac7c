#include "corvath/launcher/record_text.h"

namespace corvath::launcher {

std::string first_code_points(std::string_view utf8, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80;
        if (!continuation && count++ == n) return std::string(utf8.substr(0, i));
    }
    return std::string(utf8);
}

std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\r' || text[i] == '\n') {
            out += "  ";
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace corvath::launcher
