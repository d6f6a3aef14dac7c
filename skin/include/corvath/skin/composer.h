// The window's pictures, composed on a thread of their own while the window
// is built: first those its first frame shows, then the looks that only a
// pointer, a record or the start flow bring up.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include <QImage>

#include "corvath/skin/dirs.h"
#include "corvath/skin/layout.h"
#include "corvath/skin/ornaments.h"

namespace corvath::skin {

struct BasePictures;

// What the window's first frame shows, as the window draws it.
struct FirstFrame {
    QImage base;                         // build_base, as opaque RGB32
    std::map<std::string, QImage> side;  // each side button's normal look, by key
    QImage fill;                         // the full progress fill, BAR_FILL's size
    QImage start;                        // the start button, disabled
};

// The looks the first frame does not show.
struct LaterLooks {
    std::map<std::string, QImage> side;  // each side button's hover look, by key
    std::map<StartState, QImage> start;  // enabled and hover
};

// Composes the pictures on one thread, in three steps: the base image's
// pictures are read and resized at once, since that needs no application
// object; the first frame's pictures follow once allowed, since they draw
// text; the later looks once allowed after that. Each result is handed over
// as soon as it is done, while the thread goes on.
class Composer {
public:
    // Opens the pictures in `assets` and starts the thread. Needs no
    // application object: when there is none yet, make the composer on the
    // thread that will make it, before it.
    explicit Composer(Rgb bg, const std::filesystem::path& assets = ASSETS);
    // Waits for what is being composed and composes nothing more.
    ~Composer();
    Composer(const Composer&) = delete;
    Composer& operator=(const Composer&) = delete;

    // Lets the thread go on to the first frame's pictures: call it once a
    // QGuiApplication exists.
    void start_first_frame();
    // Lets the thread go on to the later looks once the first frame's
    // pictures are done.
    void start_later_looks();

    // Each result, once, with a QGuiApplication there: it is started if it
    // was not, and waited for. What its composing threw, this throws.
    FirstFrame first_frame();
    LaterLooks later_looks();

private:
    enum class Step { Draft, FirstFrame, LaterLooks };

    void _run(std::stop_token stop, Rgb bg, BasePictures pictures,
              std::promise<FirstFrame>& first_frame, std::promise<LaterLooks>& later_looks);
    void _allow(Step step);
    // False when the composer is being destroyed instead.
    bool _allowed(std::stop_token stop, Step step);

    std::mutex guard_;
    std::condition_variable_any wake_;
    Step allowed_ = Step::Draft;
    std::future<FirstFrame> first_frame_;
    std::future<LaterLooks> later_looks_;
    std::jthread thread_;  // declared last, so joined first
};

}  // namespace corvath::skin
