// The toolkit ends the process on a fatal message (no display to open a
// window on, for instance) instead of throwing. The logging modes turn such
// a message into their failure entry before the process ends.
#pragma once

#include <string>

namespace corvath::launcher::selftest {

class ModeLog;

class FatalToLog {
public:
    // While this lives, a fatal message of the toolkit is logged to `log` as
    // a failure entry naming `*step`, and the process ends with status 0, as
    // after any failure the mode handles. Other messages pass on as before.
    FatalToLog(const ModeLog& log, const std::string& step);
    ~FatalToLog();
    FatalToLog(const FatalToLog&) = delete;
    FatalToLog& operator=(const FatalToLog&) = delete;
};

}  // namespace corvath::launcher::selftest
