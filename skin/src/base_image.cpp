#include "corvath/skin/base_image.h"

#include <memory>
#include <utility>

#include "corvath/skin/dirs.h"
#include "corvath/skin/font_config.h"
#include "frame.h"
#include "internal.h"
#include "raster.h"

namespace corvath::skin {

std::future<BaseDraft> _start_base(Rgb preview_bg, const fs::path& assets) {
    // The pictures are opened here and read on the thread (see
    // _open_picture). One thread only: while the application object starts,
    // the UI thread and the window system need the other core. The font
    // configuration goes first: the window's first text is drawn as soon as
    // the application object is there, the draft is needed later.
    return std::async(
        std::launch::async, [preview_bg, banner = _open_picture(assets / "banner.jpg"),
                             title = _open_picture(assets / "title.png")]() mutable {
            preload_font_config();
            QImage canvas = _compose_card(preview_bg, 0.8, {28, 19, 11}, std::move(banner));
            return BaseDraft{std::move(canvas), _scaled_logo(std::move(title))};
        });
}

std::future<BaseDraft> start_base(Rgb preview_bg) { return _start_base(preview_bg, ASSETS); }

QImage finish_base(BaseDraft draft) {
    _draw_advisory(draft.canvas);
    _draw_track(draft.canvas);
    _draw_logo(draft.canvas, draft.logo);
    _draw_lanterns(draft.canvas);
    // Handed on without a copy: the draft's share of the pixels goes first.
    return raster::to_rgba8888(std::exchange(draft.canvas, {}));
}

QImage _build_base(Rgb preview_bg, const fs::path& assets) {
    return finish_base(_start_base(preview_bg, assets).get());
}

QImage build_base(Rgb preview_bg) { return _build_base(preview_bg, ASSETS); }

}  // namespace corvath::skin
