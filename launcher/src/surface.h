// The window's drawing surface, made ready before its first paint.
#pragma once

class QColor;
class QWidget;

namespace corvath::launcher {

// Where the window system's backing store is fresh memory that the first
// paint faults in 4 KiB at a time as it first writes there (X11), this
// sizes the shown window's store now and writes it once with `fill`, so
// that its pages are in place before that paint, which covers all of it.
// Worth it while the window waits for its pictures. Elsewhere it does
// nothing.
void ready_surface(QWidget& window, const QColor& fill);

}  // namespace corvath::launcher
