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
    // Run files go to a state folder of this test binary's own, never the
    // user's; the programs a test starts inherit it.
    QTemporaryDir state(QDir::tempPath() + QStringLiteral("/dmm-state-XXXXXX"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    ::testing::InitGoogleTest(&argc, argv);
#ifdef DMM_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
