#include "TestSupport.h"

#include "store/LogTable.h"

#include <QDir>
#include <QProcess>

RecordingMessageSink::RecordingMessageSink()
{
    setMessageSink(this);
}

RecordingMessageSink::~RecordingMessageSink()
{
    setMessageSink(nullptr);
}

LogTableFolder::LogTableFolder()
    : m_previousDir(QDir::currentPath())
{
    if (!m_dir.isValid()) {
        m_error = m_dir.errorString();
        return;
    }
    if (!QDir::setCurrent(m_dir.path())) {
        m_error = QStringLiteral("cannot change into ") + m_dir.path();
        return;
    }
    LogTable::createFile(m_dir.filePath(QStringLiteral("Bremladb.db")), &m_error);
}

LogTableFolder::~LogTableFolder()
{
    QDir::setCurrent(m_previousDir);
}

QList<QByteArrayList> decodedLogRows(const QString &capture)
{
    QProcess decode;
    decode.start(qEnvironmentVariable("DMM_BUILD_DIR") + QStringLiteral("/src/dmmlink"),
                 {QStringLiteral("--decode"), QStringLiteral("a"), capture});
    if (!decode.waitForFinished(30000))
        return {};
    QList<QByteArrayList> rows;
    for (const QByteArray &line : decode.readAllStandardOutput().split('\n')) {
        QByteArrayList fields = line.split('\t');
        if (fields.size() == 5 && !fields[4].isEmpty())
            rows << fields;
    }
    return rows;
}
