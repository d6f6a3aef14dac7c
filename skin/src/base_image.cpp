#include "corvath/skin/base_image.h"

#include <future>

#include "corvath/skin/dirs.h"
#include "frame.h"
#include "internal.h"
#include "raster.h"

namespace corvath::skin {

QImage _build_base(Rgb preview_bg, const fs::path& assets) {
    // The title is read and scaled on a thread of its own while the frame is
    // drawn; get() orders its result before the use here, and should the
    // frame throw, the future's destructor waits for it.
    std::future<QImage> logo = std::async(std::launch::async, _scaled_logo, assets);
    QImage base = _compose_frame(preview_bg, 0.8, {28, 19, 11}, assets);
    _draw_track(base);
    _draw_logo(base, logo.get());
    _draw_lanterns(base);
    return raster::to_rgba8888(base);
}

QImage build_base(Rgb preview_bg) { return _build_base(preview_bg, ASSETS); }

}  // namespace corvath::skin
