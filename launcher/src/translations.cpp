/*
 * Installs Qt's own Chinese texts from the first folder where they load.
 */
#include "corvath/launcher/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace corvath::launcher {

bool load_qt_translations(QCoreApplication& app) {
    // The interface is Chinese whatever the system's locale says.
    const QString file = QStringLiteral("qtbase_zh_CN");
    // Order matters: a catalogue beside the program wins over the one in Qt's own folder.
    const QStringList dirs = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    for (const QString& dir : dirs) {
        // installTranslator takes no ownership, so the app as parent keeps a loaded translator
        // alive.
        auto* translator = new QTranslator(&app);
        if (translator->load(file, dir)) return QCoreApplication::installTranslator(translator);
        delete translator;
    }
    return false;
}

}  // namespace corvath::launcher
