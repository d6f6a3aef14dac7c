#include "corvath/core/base/progress.h"

namespace corvath::core {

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
