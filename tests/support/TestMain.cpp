#ifdef DMM_TEST_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test binary gets an application object, so timer and event-loop
// tests need no set-up of their own: the core's tests a QCoreApplication
// (they must run without any Gui library), the widgets' a QApplication on
// the offscreen platform unless the environment says otherwise.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Tests that start the program or the meter simulator find them here.
    if (qEnvironmentVariableIsEmpty("DMM_BUILD_DIR"))
        qputenv("DMM_BUILD_DIR", DMM_DEFAULT_BUILD_DIR);
    // The user's folders are never read nor written: home, settings (Qt's
    // file dialog history too), data, cache, run files and the runtime
    // folder are this test binary's own, and the programs a test starts
    // inherit them.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/dmm-home-XXXXXX"));
    const struct
    {
        const char *variable;
        const char *folder;
    } folders[] = {{"HOME", ""},
                   {"XDG_CONFIG_HOME", "/.config"},
                   {"XDG_DATA_HOME", "/.local/share"},
                   {"XDG_CACHE_HOME", "/.cache"},
                   {"XDG_STATE_HOME", "/.local/state"},
                   {"XDG_RUNTIME_DIR", "/runtime"}};
    for (const auto &f : folders) {
        const QString path = home.path() + QLatin1String(f.folder);
        QDir().mkpath(path);
        qputenv(f.variable, QFile::encodeName(path));
    }
    // Qt refuses a runtime folder others may enter.
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef DMM_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
