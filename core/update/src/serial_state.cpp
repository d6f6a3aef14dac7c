#include "serial_state.h"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "corvath/core/base/write_by_rename.h"

namespace corvath::core::detail {

namespace {

constexpr const char* SERIALS = "serials";

// The file's bytes; empty when it cannot be read. A read error (the name
// taken by a folder, say) throws from inside the stream buffer.
std::string read_text(const std::filesystem::path& file) {
    try {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return {};
    }
}

// The "serials" object of the file, or an empty one when the file is
// missing, unreadable or of another shape.
nlohmann::json read_serials(const std::filesystem::path& file) {
    const std::string text = read_text(file);
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) return nlohmann::json::object();
    auto serials = doc.find(SERIALS);
    if (serials == doc.end() || !serials->is_object()) return nlohmann::json::object();
    return *serials;
}

}  // namespace

std::uint64_t SerialState::highest(const std::string& server) const {
    const nlohmann::json serials = read_serials(file_);
    auto entry = serials.find(server);
    if (entry == serials.end() || !entry->is_number_unsigned()) return 0;
    return entry->get<std::uint64_t>();
}

void SerialState::record(const std::string& server, std::uint64_t serial) const {
    nlohmann::json doc;
    doc[SERIALS] = read_serials(file_);
    doc[SERIALS][server] = serial;
    const std::string text = doc.dump(2) + "\n";

    std::filesystem::path part = file_;
    part += ".part";
    write_by_rename(part, file_, text);
}

}  // namespace corvath::core::detail
