#include "serial_state.h"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "corvath/core/base/write_by_rename.h"

namespace corvath::core::detail {

namespace {

constexpr const char* SERIALS = "serials";
constexpr const char* CHANNELS = "channels";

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

// The whole document, or an empty object when the file is missing,
// unreadable or not an object.
nlohmann::json read_document(const std::filesystem::path& file) {
    nlohmann::json doc = nlohmann::json::parse(read_text(file), nullptr, false);
    return doc.is_object() ? doc : nlohmann::json::object();
}

// The object at `name` in `parent`, made afresh when it is missing or of
// another shape.
nlohmann::json& object_at(nlohmann::json& parent, const std::string& name) {
    nlohmann::json& member = parent[name];
    if (!member.is_object()) member = nlohmann::json::object();
    return member;
}

// The object of server serials for `channel` inside `doc`.
nlohmann::json& serials_of(nlohmann::json& doc, const std::string& channel) {
    if (channel.empty()) return object_at(doc, SERIALS);
    return object_at(object_at(doc, CHANNELS), channel);
}

}  // namespace

std::uint64_t SerialState::highest(const std::string& server) const {
    nlohmann::json doc = read_document(file_);
    const nlohmann::json& serials = serials_of(doc, channel_);
    auto entry = serials.find(server);
    if (entry == serials.end() || !entry->is_number_unsigned()) return 0;
    return entry->get<std::uint64_t>();
}

void SerialState::record(const std::string& server, std::uint64_t serial) const {
    nlohmann::json doc = read_document(file_);
    serials_of(doc, channel_)[server] = serial;
    const std::string text = doc.dump(2) + "\n";

    std::filesystem::path part = file_;
    part += PARTIAL_SUFFIX;
    write_by_rename(part, file_, text);
}

}  // namespace corvath::core::detail
