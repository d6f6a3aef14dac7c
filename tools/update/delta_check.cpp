#include "delta_check.h"

#include "patch_get.h"

namespace corvath::tools {

net::Request DeltaCheck::request(const std::string& base_url) const {
    return patch_get(core::delta_table_url(base_url, file_.sha256));
}

void DeltaCheck::on_head(const net::Response& r) {
    if (r.status == 200) return;
    missing_ = "HTTP " + std::to_string(r.status);
    throw StopBody{};
}

void DeltaCheck::on_body(const char* data, std::size_t size) {
    if (received_ + size > file_.delta->size) {
        overlong_ = true;
        throw StopBody{};
    }
    sha_.update(data, size);
    received_ += size;
}

void DeltaCheck::finish(std::exception_ptr failure, AuditProblems& problems) {
    if (!missing_) missing_ = failure_reason(failure);
    const std::uint64_t size = file_.delta->size;
    if (missing_) {
        problems.push_back({file_.key, "missing delta " + file_.key + " (" +
                                           core::delta_table_path(file_.sha256) + ": " + *missing_ +
                                           ")"});
    } else if (overlong_ || received_ != size) {
        const std::string served =
            overlong_ ? "more than " + std::to_string(size) : std::to_string(received_);
        problems.push_back({file_.key, "wrong delta size " + file_.key + ": served " + served +
                                           ", manifest " + std::to_string(size)});
    } else if (sha_.hex() != file_.delta->sha256) {
        problems.push_back({file_.key, "wrong delta digest " + file_.key});
    }
}

}  // namespace corvath::tools
