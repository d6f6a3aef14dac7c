// The two folders the renderer resolves once, while the program initialises.
#pragma once

#include <QString>
#include <filesystem>

namespace corvath::skin {

// Folder of the running executable: self-test screenshots and the preview
// image go here (the renderer's code has no folder of its own at run time).
extern const std::filesystem::path HERE;

// The run-time assets folder (banner.jpg, title.png, app.ico, qq_qr.jpg and
// optional font files). Always a folder named "assets"; it may not exist,
// in which case every reader falls back.
extern const std::filesystem::path ASSETS;

// Both are set during static initialisation; read them from main() on.

// A path as the toolkit's text, for opening files through Qt.
QString qpath(const std::filesystem::path& path);

}  // namespace corvath::skin
