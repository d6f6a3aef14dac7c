#include "corvath/skin/base_image.h"

#include "frame.h"
#include "raster.h"

namespace corvath::skin {

QImage build_base(Rgb preview_bg) {
    QImage base = _compose_frame(preview_bg, 0.8, {28, 19, 11});
    _draw_track(base);
    _draw_logo(base);
    _draw_lanterns(base);
    return raster::to_rgba8888(base);
}

}  // namespace corvath::skin
