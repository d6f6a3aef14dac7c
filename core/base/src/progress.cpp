/*
 * Names the progress kinds and carries messages from the code that reports to the code that shows
 * them. put and try_pop share one mutex, so they may run on different threads, and messages leave
 * in the order they came. try_pop does not wait: an empty queue gives nullopt, and the reader has
 * to ask again.
 */
#include "corvath/core/base/progress.h"

namespace corvath::core {

std::string_view kind_name(ProgressKind kind) {
    switch (kind) {
        case ProgressKind::status:
            return "status";
        case ProgressKind::detail:
            return "detail";
        case ProgressKind::total:
            return "total";
        case ProgressKind::progress:
            return "progress";
        case ProgressKind::done:
            return "done";
        case ProgressKind::done_skips:
            return "done_skips";
        case ProgressKind::error:
            return "error";
        case ProgressKind::cold_done:
            return "cold_done";
        case ProgressKind::method:
            return "method";
        case ProgressKind::self_replaced:
            return "self_replaced";
        case ProgressKind::rate:
            return "rate";
    }
    // Reached only by a value outside the listed kinds.
    return {};
}

void ProgressQueue::put(ProgressMessage msg) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(msg));
}

std::optional<ProgressMessage> ProgressQueue::try_pop() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    ProgressMessage front = std::move(items_.front());
    items_.pop_front();
    return front;
}

}  // namespace corvath::core
