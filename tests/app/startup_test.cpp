// What the window's application sets up around the window: Qt's own dialogs
// in Japanese, message boxes titled with the program's name, and window
// titles that are the model's own with nothing appended.
#include "dialogs/MessageBoxSink.h"
#include "app/QtJapanese.h"
#include "app/RunWindow.h"
#include "app/TFCOMM.h"

#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

bool hasJapanese(const QString &text)
{
    for (const QChar c : text) {
        if ((c.unicode() >= 0x3040 && c.unicode() <= 0x30ff) || (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff))
            return true;
    }
    return false;
}

// Texts of Qt's dialogs that the program shows: the save dialog, its
// overwrite question, the print dialog, and message box buttons.
struct QtText
{
    const char *context;
    const char *source;
};
const QtText kQtTexts[] = {
    {"QFileDialog", "&Save"},
    {"QFileDialog", "File &name:"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?"},
    {"QPrintDialog", "Print"},
    {"QPlatformTheme", "&Yes"},
    {"QPlatformTheme", "Cancel"},
};

// Removes the translator again, so the other tests see Qt as it starts.
struct Installed
{
    QTranslator *translator;
    ~Installed()
    {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
};

} // namespace

TEST(QtJapanese, QtsOwnDialogsSpeakJapanese)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/qtbase_ja.qm")))
        << "Qt's translations are missing: scripts/install-deps.sh installs qt6-translations-l10n";
    const Installed installed{installQtJapanese()};
    ASSERT_NE(installed.translator, nullptr);

    for (const QtText &t : kQtTexts) {
        const QString shown = QCoreApplication::translate(t.context, t.source);
        EXPECT_TRUE(hasJapanese(shown)) << t.context << " '" << t.source << "' -> " << shown.toStdString();
    }
    // A real save dialog, as the log's save command builds it.
    QFileDialog dialog(nullptr, QStringLiteral("名前を付けて保存"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const auto *buttons = dialog.findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    for (QAbstractButton *button : buttons->buttons())
        EXPECT_TRUE(hasJapanese(button->text())) << button->text().toStdString();
}

TEST(QtJapanese, WithoutAUsableTranslationNothingChanges)
{
    QTemporaryDir empty;
    QTemporaryDir garbage;
    QFile file(garbage.filePath(QStringLiteral("qtbase_ja.qm")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a translation at all, just bytes\n");
    file.close();

    for (const QString &folder : {empty.path(), garbage.path()}) {
        SCOPED_TRACE(folder.toStdString());
        const Installed installed{installQtJapanese(folder)};
        EXPECT_EQ(installed.translator, nullptr);
        for (const QtText &t : kQtTexts)
            EXPECT_EQ(QCoreApplication::translate(t.context, t.source), QString::fromUtf8(t.source));
    }
}

TEST(MessageBoxSink, BoxesCarryTheProgramsNameAndJapaneseButtons)
{
    const Installed installed{installQtJapanese()};
    ASSERT_NE(installed.translator, nullptr);
    MessageBoxSink sink;

    struct Case
    {
        const char *what;
        std::function<bool()> show;
        QMessageBox::StandardButton press;
    };
    const Case cases[] = {
        {"message", [&] { sink.showMessage(QStringLiteral("保存しました")); return true; }, QMessageBox::Ok},
        {"information", [&] { sink.showInformation(QStringLiteral("保存しました")); return true; }, QMessageBox::Ok},
        {"error", [&] { sink.showError(QStringLiteral("開けません")); return true; }, QMessageBox::Ok},
        {"question", [&] { return sink.askYesNo(QStringLiteral("消去しますか？"), false); }, QMessageBox::Yes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString title;
        QStringList buttonTexts;
        // The box is modal: look at it and answer it from inside its loop.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll.stop();
            title = box->windowTitle();
            for (QAbstractButton *button : box->buttons())
                buttonTexts << button->text();
            box->button(c.press)->click();
        });
        poll.start();
        EXPECT_TRUE(c.show());
        EXPECT_EQ(title, QStringLiteral("dmmlink"));
        ASSERT_FALSE(buttonTexts.isEmpty());
        if (c.press == QMessageBox::Yes) {
            for (const QString &text : buttonTexts)
                EXPECT_TRUE(hasJapanese(text)) << text.toStdString();
        }
    }
}

// The title handed to the window system is the one the window holds, and
// no application display name is set that Qt would append to it.
TEST(WindowTitle, IsTheModelsOwnWithNothingAppended)
{
    RecordingMessageSink messages;
    LogTableFolder folder;
    ASSERT_TRUE(folder.isValid());
    struct Case
    {
        const char *model;
        const char *title;
    };
    const Case cases[] = {
        {"rendo", "Gavrel for Tarvisk_Ver.1.00"},
        {"bremla", "Bremla Interface Program _Ver: 3.00"},
        {"gorlap", "Gorlap Interface Program _Ver: 0.02"},
        {"pardo", ""}, // no model box that sets a title: it stays empty
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        Options options;
        options.model = *ModelVariant::fromNames({QString::fromLatin1(c.model)});
        TFCOMM window(options);
        window.show();
        EXPECT_EQ(window.windowTitle(), QString::fromUtf8(c.title));
        ASSERT_NE(window.windowHandle(), nullptr);
        EXPECT_EQ(window.windowHandle()->title(), QString::fromUtf8(c.title));
        window.BtExit1Click(); // lets the next window open the table
    }
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

// A test never writes the user's own files: Qt's file dialog history
// (QtProject.conf), the remembered devices and everything else a run keeps
// land in folders of the test binary's own, which the programs it starts
// inherit.
TEST(TestFolders, NoTestWritesTheUsersFiles)
{
    const QString home = QDir::homePath();
    ASSERT_TRUE(home.startsWith(QDir::tempPath() + QStringLiteral("/dmm-home-"))) << home.toStdString();
    for (const auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation,
                                QStandardPaths::GenericCacheLocation, QStandardPaths::RuntimeLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        EXPECT_TRUE(path.startsWith(home + QLatin1Char('/'))) << path.toStdString();
    }
    EXPECT_TRUE(qEnvironmentVariable("XDG_STATE_HOME").startsWith(home + QLatin1Char('/')));
    const QSettings dialogHistory(QSettings::UserScope, QStringLiteral("QtProject"));
    EXPECT_TRUE(dialogHistory.fileName().startsWith(home + QLatin1Char('/'))) << dialogHistory.fileName().toStdString();
}

// A start from the desktop menu works in $XDG_DATA_HOME/dmmlink, made on
// first use; where that cannot be, it says why and stays where it is.
TEST(MenuStart, WorksInAFolderOfItsOwnMadeOnFirstUse)
{
    const QString previous = QDir::currentPath();
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/dmmlink");
    EXPECT_EQ(menuStartFolder(), folder);
    QDir(folder).removeRecursively();

    QString error;
    EXPECT_TRUE(enterMenuStartFolder(&error)) << error.toStdString();
    EXPECT_EQ(QDir::currentPath(), folder);
    ASSERT_TRUE(QDir::setCurrent(previous));
    // Again, with the folder there: the same.
    EXPECT_TRUE(enterMenuStartFolder(&error));
    EXPECT_EQ(QDir::currentPath(), folder);
    ASSERT_TRUE(QDir::setCurrent(previous));

    // A file where the folder would be.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(enterMenuStartFolder(&error));
    EXPECT_TRUE(error.contains(folder)) << error.toStdString();
    EXPECT_EQ(QDir::currentPath(), previous);
    QFile::remove(folder);
}
