/*
 * Catches Qt's messages while a FatalToLog lives and writes a fatal one to the mode's log before
 * ending the process. Qt takes a plain function as its handler, so the log, the step and the last
 * warning are shared through file-level variables. Warnings and critical messages are remembered
 * on their way to the previous handler, ready to explain a later fatal one.
 */
#include "selftest_fatal.h"

#include <cstdio>
#include <cstdlib>

#include <QString>
#include <QtGlobal>

#include "corvath/launcher/program.h"
#include "selftest_log.h"

namespace corvath::launcher::selftest {

namespace {

const ModeLog* fatal_log = nullptr;
// Points at the caller's own string, so a report names the step current at that moment, not the
// one at construction.
const std::string* fatal_step = nullptr;
QtMessageHandler previous_handler = nullptr;
// The last warning before a fatal message usually names the cause ("could
// not connect to display"); the fatal text itself is generic.
std::string last_warning;

std::string trimmed(const QString& message) { return message.trimmed().toStdString(); }

std::string describe(const QMessageLogContext& context, const QString& message) {
    std::string text = "qFatal: " + trimmed(message) + "\n";
    if (!last_warning.empty()) text += "  after: " + last_warning + "\n";
    // Qt can leave the function and file null, as release builds do by default, so each is tested
    // before use.
    if (context.function != nullptr)
        text += std::string("  at: ") + context.function + " (" +
                (context.file != nullptr ? context.file : "?") + ":" +
                std::to_string(context.line) + ")\n";
    if (fatal_step != nullptr && !fatal_step->empty()) text += "  during: " + *fatal_step + "\n";
    return text;
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && fatal_log != nullptr) {
        try {
            fatal_log->add_failure(describe(context, message));
        } catch (...) {
            // An exception must not escape into Qt's message code; _Exit leaves at once, without
            // destructors or exit handlers.
            std::_Exit(1);  // the log is gone too: nothing left to report to
        }
        end_process(0);
    }
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        last_warning = trimmed(message);
        if (context.category != nullptr && std::string(context.category) != "default")
            last_warning = std::string(context.category) + ": " + last_warning;
    }
    if (previous_handler != nullptr) {
        previous_handler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

// Both arguments are kept by address and must outlive this object. Only one may live at a time: a
// second would save handle as its own previous handler, and passing a message on would then
// recurse.
FatalToLog::FatalToLog(const ModeLog& log, const std::string& step) {
    fatal_log = &log;
    fatal_step = &step;
    last_warning.clear();
    previous_handler = qInstallMessageHandler(handle);
}

FatalToLog::~FatalToLog() {
    // The handler goes first, so later messages no longer reach it once the pointers are cleared.
    qInstallMessageHandler(previous_handler);
    fatal_log = nullptr;
    fatal_step = nullptr;
}

}  // namespace corvath::launcher::selftest
