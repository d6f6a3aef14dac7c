// The first download pass with several mirrors: one file in flight per
// mirror that serves, each fetched on a thread of its own by a copy of the
// steps into its own partial file, hashed and verified there. What touches
// the player's files in place (the rename, the wait for a file in use,
// replacing the running program) and every record stay on the worker's
// thread, which puts them in the order it learns of them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>

#include "update_texts.h"
#include "worker_steps.h"

namespace corvath::core::detail {

namespace {

// How often the worker looks at the downloads in flight: often enough for
// progress to move smoothly, seldom enough to cost nothing.
constexpr auto LOOK_EVERY = std::chrono::milliseconds(20);

// Two names that a file system blind to case takes for one file ("A.pck",
// "a.pck") are never written at once.
std::string folded(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

struct WorkerSteps::Flight {
    const Item* item = nullptr;
    std::string folded_local;
    std::shared_ptr<ProgressQueue> q = std::make_shared<ProgressQueue>();
    std::unique_ptr<WorkerSteps> steps;
    std::uint64_t bytes = 0;    // of this file, as its helper last counted
    std::uint64_t brought = 0;  // what the download returned
    std::exception_ptr error;
    std::atomic<bool> over{false};
    std::jthread thread;
};

std::unique_ptr<WorkerSteps> WorkerSteps::_helper(std::shared_ptr<ProgressQueue> q) const {
    // Its own meter counts on its own queue: the worker's one meter takes
    // the counts from there.
    auto h = std::make_unique<WorkerSteps>(base_url_, client_root_, std::move(q), tuning_);
    h->mirrors_ = mirrors_;
    h->made_folders_ = made_folders_;
    h->local_digests_ = local_digests_;
    h->defer_renames_ = true;
    return h;
}

void WorkerSteps::_launch(Flight& f, const Item& item, Sleeper sleeper) {
    f.item = &item;
    f.folded_local = folded(item.local);
    // What the partial file holds counts as there already, not as received
    // now, as on the one-at-a-time path.
    f.bytes = resumable_length(item.local, item.meta.size);
    f.steps = _helper(f.q);
    f.steps->tuning_.sleeper = std::move(sleeper);
    f.thread = std::jthread([&f] {
        try {
            // Counted from zero: the worker adds the files already done.
            f.brought = f.steps->_download_one(f.item->rel, f.item->meta, f.item->local, 0);
        } catch (...) {
            f.error = std::current_exception();
        }
        f.over = true;
    });
}

void WorkerSteps::_spread(const std::vector<Item>& todo, std::size_t lanes,
                          std::uint64_t& completed, std::vector<const Item*>& failed,
                          std::vector<std::string>& skipped) {
    // The helpers' pauses before a retry reach the one sleeper in turn.
    const auto gate = std::make_shared<std::mutex>();
    const Sleeper sleeper = tuning_.sleeper;
    std::list<Flight> flying;
    std::list<std::size_t> waiting;
    for (std::size_t i = 0; i < todo.size(); ++i) waiting.push_back(i);

    auto count = [&] {
        std::uint64_t sum = completed;
        for (const Flight& f : flying) sum += f.bytes;
        return sum;
    };
    // Passes on what a helper put since the last look. Its progress (a count
    // of its own file) goes into the worker's meter as the whole pass's
    // count, so that the rate and the time left are the whole update's; the
    // helper's own "rate" knew one file only.
    auto relay = [&](Flight& f) {
        while (auto m = f.q->try_pop()) {
            if (m->kind == ProgressKind::rate) continue;
            if (m->kind != ProgressKind::progress) {
                q_->put(std::move(*m));
                continue;
            }
            f.bytes = m->bytes;
            meter_.progress(count());
        }
    };

    while (!waiting.empty() || !flying.empty()) {
        while (flying.size() < lanes) {
            auto next = std::find_if(waiting.begin(), waiting.end(), [&](std::size_t i) {
                const std::string name = folded(todo[i].local);
                return std::none_of(flying.begin(), flying.end(),
                                    [&](const Flight& f) { return f.folded_local == name; });
            });
            if (next == waiting.end()) break;
            const Item& item = todo[*next];
            log(texts::fill(texts::DOWNLOADING, item.rel, *next + 1, todo.size()));
            waiting.erase(next);
            Flight& f = flying.emplace_back();
            _launch(f, item, [gate, sleeper](double s) {
                const std::lock_guard lock(*gate);
                if (sleeper) sleeper(s);
            });
            meter_.resume_at(count());
        }
        std::this_thread::sleep_for(LOOK_EVERY);
        for (auto it = flying.begin(); it != flying.end();) {
            Flight& f = *it;
            const bool over = f.over;
            relay(f);
            if (!over) {
                ++it;
                continue;
            }
            f.thread.join();
            relay(f);
            std::exception_ptr error = f.error;
            if (!error && f.steps->due_) {
                try {
                    _put_in_place(f.steps->due_->part, f.steps->due_->local);
                } catch (const std::exception&) {
                    error = std::current_exception();
                }
            }
            if (error) {
                _note_failure(*f.item, error, failed, skipped);
            } else {
                completed += f.brought;
            }
            it = flying.erase(it);
            // A file that failed takes its bytes out of the count: what comes
            // next is received from there on.
            meter_.resume_at(count());
        }
    }
}

}  // namespace corvath::core::detail
