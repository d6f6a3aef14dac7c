// A windowed program may start without standard output or standard error, or
// with one that refuses writes. The diagnostic modes print to both, so before
// anything else runs each unusable stream is pointed at the null device.
#pragma once

#include "corvath/platform/streams.h"

namespace corvath::launcher {

// Standard output, then standard error; never fails, never writes a
// character to a working stream.
using platform::guard_streams;
// One descriptor; true when it was replaced by the null device.
using platform::guard_fd;

}  // namespace corvath::launcher
