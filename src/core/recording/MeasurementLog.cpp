#include "recording/MeasurementLog.h"

#include "base/IntegerText.h"
#include "base/MessageSink.h"
#include "protocol/ReadingState.h"
#include "store/LogTable.h"

#include <QPointer>

#include <array>
#include <cstdio>
#include <optional>

namespace {

const std::array<MeasurementLog::RecordLimitEntry, MeasurementLog::RecordLimitItemCount> kRecordLimits = {{
    {"N10001", "1000", 1000},
    {"N50001", "5000", 5000},
    {"N100001", "10000", 10000},
    {"N500001", "50000", 50000},
    {"N1000001", "100000", 100000},
    {"limitess", "無制限", 10000000},
}};

// The sampling interval a text of RecordSITime stands for; no value for a
// text that is not a 32-bit integer.
std::optional<std::int32_t> sampleIntervalOf(const QString &text)
{
    if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+"))
        return 0;
    const std::optional<int> value = parseInt32(text.toStdString());
    if (!value)
        return std::nullopt;
    // A negative countdown would never run down to 0 and would stop sampled
    // logging for good; it counts as no interval.
    return std::max(*value, 0);
}

} // namespace

const MeasurementLog::RecordLimitEntry &MeasurementLog::recordLimitEntry(RecordLimitItem item)
{
    return kRecordLimits[static_cast<std::size_t>(item)];
}

MeasurementLog::MeasurementLog(QObject *parent)
    : QObject(parent)
{
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(CommitDelayMs);
    connect(&m_commitTimer, &QTimer::timeout, this, &MeasurementLog::commitRows);
}

void MeasurementLog::setTable(LogTable *table)
{
    m_table = table;
    m_appendFailureShown = false;
    m_stopped = false;
}

void MeasurementLog::INDataToTable(const CurrentReading &reading)
{
    const std::optional<LogRowView> row = logReading(reading);
    emit readingTaken(reading, row ? &*row : nullptr);
}

std::optional<LogRowView> MeasurementLog::logReading(const CurrentReading &reading)
{
    if (RecordCount >= RecordLimit || m_stopped)
        return std::nullopt;
    if (RecordSI && SampleCountdown != 0)
        return std::nullopt;
    m_key.clear();
    m_key.append(reading.ReadingValueText)
        .append(reading.ReadingModeText)
        .append(reading.ReadingUnitText)
        .append(reading.ReadingAutoText);
    if (RepeatSet && m_key == LastRecordKey)
        return std::nullopt;

    if (!m_table || !m_table->isOpen()) {
        reportAppendFailure(QStringLiteral("table is not open"));
        return std::nullopt;
    }
    // The row is written in one statement; its fields are those of "value",
    // "Nval", "time", "no", "DC/AC", "unit" and "Auto". A row the table
    // refuses changes no counter, so the numbers stay those of the rows.
    const LogRowView row{RecordNo,
                         timeOfDay(),
                         reading.ReadingModeText,
                         reading.ReadingValueText,
                         static_cast<double>(reading.ReadingNumber),
                         reading.ReadingUnitText,
                         reading.ReadingAutoText};
    if (!m_table->appendRow(row)) {
        reportAppendFailure(m_table->lastError());
        return std::nullopt;
    }
    LastRecordKey.swap(m_key);
    SampleCountdown = m_sampleInterval;
    ++RecordCount;
    ++RecordNo;
    m_appendFailureShown = false;
    emit rowAppended();
    if (m_table->flushDue())
        commitRows();
    else if (!m_commitTimer.isActive())
        m_commitTimer.start();
    return row;
}

void MeasurementLog::commitRows()
{
    m_commitTimer.stop();
    if (!m_table || !m_table->isOpen())
        return;
    const bool committed = m_table->flush();
    const QString notice = m_table->takeNotice();
    if (!notice.isEmpty())
        report(notice);
    if (committed || m_stopped)
        return;
    m_stopped = true;
    report(QStringLiteral("記録を止めました。ここまでの %1 行は表示、印刷、保存できます。\n%2")
                                .arg(m_table->count())
                                .arg(m_table->lastError()));
}

void MeasurementLog::TrecordTimer()
{
    if (RecordSI && SampleCountdown > 0)
        --SampleCountdown;
}

void MeasurementLog::RecordSITimeChange(const QString &text)
{
    m_recordSITimeText = text;
    const std::optional<std::int32_t> interval = sampleIntervalOf(text);
    if (!interval) {
        // The last valid interval stays in force for the countdown reloads.
        messageSink().showError(invalidIntegerText(text));
        return;
    }
    m_sampleInterval = *interval;
    SampleCountdown = *interval;
}

bool MeasurementLog::RecordSITimeKeyPress(QChar key)
{
    return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key.unicode() == 8;
}

void MeasurementLog::setRecordLimit(RecordLimitItem item)
{
    RecordLimit = recordLimitEntry(item).limit;
    m_checkedLimit = item;
}

void MeasurementLog::RecordNewClick()
{
    messageSink().showInformation(QStringLiteral("記録消去"));
    if (m_table && m_table->isOpen() && m_table->count() > 0 && !m_table->empty())
        messageSink().showError(m_table->lastError());
    RecordNo = 1;
    RecordCount = 0;
    // A new run file takes the rows from here on.
    m_stopped = false;
    emit cleared();
}

const std::string &MeasurementLog::timeOfDay()
{
    const std::time_t now = std::time(nullptr);
    if (now != m_timeSecond) {
        m_timeSecond = now;
        std::tm local{};
        localtime_r(&now, &local);
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
        m_timeText = text;
    }
    return m_timeText;
}

void MeasurementLog::reportAppendFailure(const QString &error)
{
    // Readings keep coming many times a second; one report per failure spell.
    if (m_appendFailureShown)
        return;
    m_appendFailureShown = true;
    report(error);
}

// Called inside a frame's tail, or by the commit timer: a box shown from
// here would hold up the delivery it is part of, and the port with it.
void MeasurementLog::report(const QString &text)
{
    m_reports.append(text);
    if (m_reportsPosted)
        return;
    m_reportsPosted = true;
    QMetaObject::invokeMethod(this, &MeasurementLog::deliverReports, Qt::QueuedConnection);
}

void MeasurementLog::deliverReports()
{
    // One at a time: a box shown for one runs the event loop, and what is
    // met meanwhile waits behind it instead of opening a box on top of it.
    const QPointer<MeasurementLog> alive(this);
    while (!m_reports.isEmpty()) {
        emit problem(m_reports.takeFirst());
        if (!alive)
            return;
    }
    m_reportsPosted = false;
}
