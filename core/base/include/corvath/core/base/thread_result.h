// The result of work run on a thread of its own, ready as soon as the work
// returns.
#pragma once

#include <exception>
#include <future>
#include <thread>
#include <utility>

namespace corvath::core {

// std::async's future becomes ready only once its thread has ended, and a
// thread that drew text ends by tearing down its own font caches: at
// start-up that is time spent waiting for nothing. Here get() returns as
// soon as the work has, and the thread ends on its own time. Destroying a
// ThreadResult waits for its thread; what the work throws, get() throws.
template <class T>
class ThreadResult {
public:
    ThreadResult() = default;

    template <class Work>
    explicit ThreadResult(Work work) {
        std::promise<T> promise;
        result_ = promise.get_future();
        thread_ = std::jthread([promise = std::move(promise), work = std::move(work)]() mutable {
            try {
                promise.set_value(work());
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
        });
    }

    // False before the work was started and once its result was taken.
    bool valid() const { return result_.valid(); }
    T get() { return result_.get(); }

private:
    std::future<T> result_;
    std::jthread thread_;  // declared last, so joined first
};

}  // namespace corvath::core
