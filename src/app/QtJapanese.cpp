/*
 * Loads and installs Qt's Japanese translation; the translator is parented to the application and
 * is deleted again if loading or installing fails.
 */
#include "app/QtJapanese.h"

#include <QCoreApplication>
#include <QTranslator>

QTranslator *installQtJapanese(const QString &directory)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ja"), directory) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}
