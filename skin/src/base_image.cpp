/*
 * Builds the window's base picture in stages that can run apart: opening the files, drawing what
 * needs no font, then adding text, track, logo and lanterns. build_base runs them back to back
 * with ASSETS.
 */
#include "corvath/skin/base_image.h"

#include <utility>

#include "corvath/skin/dirs.h"
#include "frame.h"
#include "internal.h"
#include "raster.h"

namespace corvath::skin {

BasePictures _open_base_pictures(const fs::path& assets) {
    return {_open_picture(assets / "banner.jpg"), _open_picture(assets / "title.png")};
}

BaseDraft _draft_base(Rgb preview_bg, BasePictures pictures) {
    // At strength 0.8 the scrim's last row, whose ramp is 254, gets alpha 203 after truncation.
    QImage canvas = _compose_card(preview_bg, 0.8, {28, 19, 11}, std::move(pictures.banner));
    return {std::move(canvas), _scaled_logo(std::move(pictures.title))};
}

QImage _finish_base(BaseDraft draft) {
    _draw_advisory(draft.canvas);
    _draw_track(draft.canvas);
    _draw_logo(draft.canvas, draft.logo);
    _draw_lanterns(draft.canvas);
    // Handed on without a copy: the draft's share of the pixels goes first.
    return raster::to_rgba8888(std::exchange(draft.canvas, {}));
}

QImage _build_base(Rgb preview_bg, const fs::path& assets) {
    return _finish_base(_draft_base(preview_bg, _open_base_pictures(assets)));
}

QImage build_base(Rgb preview_bg) { return _build_base(preview_bg, ASSETS); }

}  // namespace corvath::skin
