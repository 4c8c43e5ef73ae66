#include "TestSupport.h"

#include "store/LogTable.h"

#include <QDir>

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
