// The system's font configuration, read ahead of the toolkit, and what it
// lists.
#pragma once

namespace corvath::skin {

// Where the toolkit finds fonts through fontconfig (Linux and the other Unix
// desktops), reading its configuration takes a few milliseconds at the
// first text drawn. This reads it now, on the calling thread, with or
// without an application object, and may run while the toolkit reads it
// too. Elsewhere it does nothing.
void preload_font_config();

// True where fontconfig lists no face of `family` (UTF-8). False where the
// system is not asked: on Windows the toolkit asks Windows for its fonts.
bool font_family_missing(const char* family);

}  // namespace corvath::skin
