#include "corvath/launcher/record_text.h"

namespace corvath::launcher {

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
