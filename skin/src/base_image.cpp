#include "corvath/skin/base_image.h"

#include "corvath/skin/dirs.h"
#include "frame.h"
#include "internal.h"
#include "raster.h"

namespace corvath::skin {

QImage _build_base(Rgb preview_bg, const fs::path& assets) {
    QImage base = _compose_frame(preview_bg, 0.8, {28, 19, 11}, assets);
    _draw_track(base);
    _draw_logo(base, assets);
    _draw_lanterns(base);
    return raster::to_rgba8888(base);
}

QImage build_base(Rgb preview_bg) { return _build_base(preview_bg, ASSETS); }

}  // namespace corvath::skin
