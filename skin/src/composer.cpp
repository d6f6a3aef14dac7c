#include "corvath/skin/composer.h"

#include <exception>
#include <utility>

#include "corvath/skin/font_config.h"
#include "corvath/skin/primitives.h"
#include "internal.h"

namespace corvath::skin {

namespace {

FirstFrame compose_first_frame(BaseDraft draft) {
    FirstFrame frame;
    frame.side = _side_buttons(SideState::Normal);
    frame.fill = vgrad({BAR_FILL.width(), BAR_FILL.height()}, GOLD_LT, RED);
    frame.start = make_start_button(StartState::Disabled);
    // In place: the base is opaque, and a second full-size buffer would
    // cost a fresh page fault per 4 KiB.
    frame.base = opaque_rgb32(_finish_base(std::move(draft)));
    return frame;
}

LaterLooks compose_later_looks() {
    LaterLooks looks;
    looks.side = _side_buttons(SideState::Hover);
    for (const StartState state : {StartState::Enabled, StartState::Hover})
        looks.start[state] = make_start_button(state);
    return looks;
}

}  // namespace

Composer::Composer(Rgb bg, const std::filesystem::path& assets) {
    std::promise<FirstFrame> first_frame;
    std::promise<LaterLooks> later_looks;
    first_frame_ = first_frame.get_future();
    later_looks_ = later_looks.get_future();
    // One thread only: while the application object starts, the UI thread
    // and the window system need the other core.
    thread_ = std::jthread([this, bg, pictures = _open_base_pictures(assets),
                            first_frame = std::move(first_frame),
                            later_looks = std::move(later_looks)](std::stop_token stop) mutable {
        _run(stop, bg, std::move(pictures), first_frame, later_looks);
    });
}

// A result left unmade, as the composer stops or after a failure, reaches
// its taker as a broken promise once the thread's work returns.
void Composer::_run(std::stop_token stop, Rgb bg, BasePictures pictures,
                    std::promise<FirstFrame>& first_frame, std::promise<LaterLooks>& later_looks) {
    // The font configuration goes first: the window's first text is drawn
    // as soon as the application object is there, the pictures are needed
    // later.
    preload_font_config();
    try {
        BaseDraft draft = _draft_base(bg, std::move(pictures));
        if (!_allowed(stop, Step::FirstFrame)) return;
        first_frame.set_value(compose_first_frame(std::move(draft)));
    } catch (...) {
        first_frame.set_exception(std::current_exception());
        return;
    }
    if (!_allowed(stop, Step::LaterLooks)) return;
    try {
        later_looks.set_value(compose_later_looks());
    } catch (...) {
        later_looks.set_exception(std::current_exception());
    }
}

Composer::~Composer() = default;

void Composer::_allow(Step step) {
    {
        std::lock_guard lock(guard_);
        if (step <= allowed_) return;
        allowed_ = step;
    }
    wake_.notify_one();
}

bool Composer::_allowed(std::stop_token stop, Step step) {
    std::unique_lock lock(guard_);
    return wake_.wait(lock, stop, [&] { return allowed_ >= step; });
}

void Composer::start_first_frame() { _allow(Step::FirstFrame); }

void Composer::start_later_looks() { _allow(Step::LaterLooks); }

FirstFrame Composer::first_frame() {
    start_first_frame();
    return first_frame_.get();
}

LaterLooks Composer::later_looks() {
    start_later_looks();
    return later_looks_.get();
}

}  // namespace corvath::skin
