#include "corvath/launcher/program.h"
#include "corvath/launcher/stream_guard.h"

#if defined(_MSC_VER)
#pragma init_seg(lib)
#define CORVATH_EARLY
#else
#define CORVATH_EARLY __attribute__((init_priority(101)))
#endif

namespace {
// The streams are guarded before any other part of the program, the toolkit
// included, initialises: a windowed start may have none.
struct StreamGuard {
    StreamGuard() { corvath::launcher::guard_streams(); }
};
const StreamGuard STREAM_GUARD CORVATH_EARLY;
}  // namespace

int main(int argc, char** argv) {
    corvath::launcher::end_process(corvath::launcher::run_main(argc, argv));
}
