#ifdef _WIN32

#include "corvath/platform/session_bus.h"

namespace corvath::platform {

// The toolkit looks for no message bus on Windows.
bool session_bus_answers(std::chrono::milliseconds) { return false; }
bool shun_silent_session_bus(std::chrono::milliseconds) { return false; }

}  // namespace corvath::platform

#endif  // _WIN32
