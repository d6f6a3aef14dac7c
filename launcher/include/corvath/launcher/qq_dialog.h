// The community group dialog: the group's QR picture, a caption, and a
// button that copies the group number.
#pragma once

#include <filesystem>

#include <QImage>

#include "corvath/launcher/dialog_hooks.h"
#include "corvath/launcher/modal.h"

class QVBoxLayout;

namespace corvath::launcher {

// The largest shown QR picture in pixels: the dialog body's width, and the
// height the body leaves beside the caption and the button.
inline constexpr int QR_WIDTH = 264;
inline constexpr int QR_HEIGHT = 392;

// The QR picture at `path`, decoded by its content whatever its name,
// without alpha, scaled (Lanczos) with its aspect ratio kept to QR_HEIGHT
// pixels high, or to QR_WIDTH pixels wide when it would be wider than that:
// it always fits whole. A null image when it cannot be read.
QImage load_qr(const std::filesystem::path& path);

// "qq_qr.jpg" in the assets folder.
std::filesystem::path default_qr_path();

class QQDialog : public Modal {
public:
    // `qr` is the picture to show; the program always shows the one in the
    // assets folder.
    QQDialog(QWidget* owner, DialogHooks hooks = default_dialog_hooks(),
             const std::filesystem::path& qr = default_qr_path());

private:
    friend struct DialogAccess;

    void _add_picture(QVBoxLayout* body, const std::filesystem::path& qr);
    void _copy();

    DialogHooks hooks_;
    QImage _qr;  // shown by the picture label, kept while the dialog lives
};

}  // namespace corvath::launcher
