#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test binary gets a QApplication, so widget, timer and event-loop
// tests need no set-up of their own. The platform is offscreen unless the
// environment says otherwise.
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
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
