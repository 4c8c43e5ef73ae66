#pragma once

#include <QLibraryInfo>
#include <QString>

class QTranslator;

// Qt's own dialogs (the file dialogs and their overwrite question, the print
// dialog, the buttons of message boxes) speak Japanese like the rest of the
// window, whatever the user's locale: installs Qt's Japanese translation
// "qtbase_ja" from `directory`, Qt's translations folder unless a test says
// otherwise. Returns the translator, owned by the application, or nullptr
// when the file is missing or unreadable; the dialogs then stay in English
// and nothing else changes. Needs a QCoreApplication.
QTranslator *installQtJapanese(const QString &directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath));
