#ifdef _WIN32

#include "surface.h"

namespace corvath::launcher {

// Measured only where the window system is X11: here nothing is done ahead
// of the first paint.
void ready_surface(QWidget&, const QColor&) {}

}  // namespace corvath::launcher

#endif  // _WIN32
