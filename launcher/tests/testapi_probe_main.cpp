// The connectivity check of "--testapi" against endpoints named on the
// command line, for tests: the program itself only ever probes the endpoints
// fixed at build time.
//   launcher_testapi_probe HTTPS_URL HTTP_URL [CA_FILE]
#include <iostream>

#include "corvath/launcher/stream_guard.h"
#include "corvath/launcher/testapi.h"

int main(int argc, char** argv) {
    corvath::launcher::guard_streams();
    if (argc < 3) return 2;
    corvath::launcher::probe_api({argv[1], argv[2], argc > 3 ? argv[3] : ""}, std::cout);
    return 0;
}
