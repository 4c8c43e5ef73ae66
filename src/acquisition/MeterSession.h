#pragma once

#include "acquisition/FrameAssembler.h"
#include "display/MeterDecoder.h"
#include "recording/Limits.h"
#include "serial/TSerialDriver.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ByteSource;
struct CurrentReading;

// The meter beneath every front end: the byte source (the serial driver
// COMM2, or a capture file, standard input or a device named by a path), the
// frame assembly of the chosen family and the decoder. Bytes from any source
// reach the same frame handler, so a recorded capture plays into the window
// exactly as a live port does, and `--decode`, the tests and the benchmarks
// drive the very object the window does.
//
// Each step of a reading's common tail is a signal, emitted synchronously in
// the tail's fixed order before the next byte of the delivery is looked at:
// the data indicator, the alarm, the scale reset, the panel, the needle, the
// log, the bar, the chart. The window connects its widgets to them; nothing
// here knows a widget. A session can instead be given a TailHooks of its own
// (the checks of a fuzz target, a benchmark's counter, a recorder in a
// test): the steps then go there, in the same order, and not to the signals.
class MeterSession : public QObject
{
    Q_OBJECT
public:
    using Family = FrameAssembler::Family;

    explicit MeterSession(QObject *parent = nullptr);
    explicit MeterSession(TailHooks &tail, QObject *parent = nullptr);
    ~MeterSession() override;

    // The model variant's choice: which frame handler the driver's bytes
    // go to, and whether the line runs at 19200 bit/s instead of 2400.
    void setFamily(Family family);
    Family family() const { return m_assembler.family(); }
    void setLineSpeed19200(bool fast);
    // The two model boxes the decoders read on every frame.
    void setModelFlags(bool IFRendo, bool IFPardo);

    // The live port: COM1 at 2400 bit/s until told otherwise, closed until
    // connected.
    TSerialDriver *COMM2() { return &m_COMM2; }
    void selectPort(int port);
    void connectPort();
    void disconnectPort();

    // A capture file, standard input ("-") or a device by path (or "COM1" to
    // "COM4"), read at the model's line speed. False, with a one-line reason,
    // when it cannot be opened. Bytes flow once startSource() is called, and
    // sourceFinished() follows the end of the file, a read error or a hang-up.
    bool openSource(const QString &source, QString *error = nullptr);
    void startSource();
    // The same delivery without an event loop, on this thread, returning at
    // the end of the source: a device wakes it once the bytes that can end
    // the pending frame have arrived, about once a frame at any line rate.
    // `afterDelivery` runs once the frames of each delivery are decoded (a
    // writer hands their lines on there).
    void runSource(const std::function<void()> &afterDelivery = {});
    void closeSource();
    QString sourceError() const;
    ByteSource *source() const { return m_source.get(); }

    // The frame handlers assigned to COMM2, one per family; receive() is the
    // one the model variant chose. Every byte of a delivery is processed in
    // order, a frame's whole tail running before the next byte.
    void HAldaRData(TSerialDriver *sender, const std::uint8_t *data, int size);
    void HBremlaRData(TSerialDriver *sender, const std::uint8_t *data, int size);
    void receive(const std::uint8_t *data, std::size_t size);

    MeterDecoder *decoder() { return &m_decoder; }
    const MeterDecoder &decoded() const { return m_decoder; }
    const ReadingState &state() const { return m_decoder.state(); }
    const FrameAssembler &assembler() const { return m_assembler; }
    // Frames that passed their test and went through the decoder.
    std::uint64_t framesDecoded() const { return m_framesDecoded; }

    // What start-up, the user and the widgets set in the state the tail
    // reads; the widgets themselves never write it.
    void resetReadingState();
    void setLimits(const Limits::Settings &limits);
    void setChartFollow(bool followLastPage, bool areaSeries);
    // One ConTimer tick: true when the data indicator is to go dark.
    bool dataAliveTick();

signals:
    // The decoder prologue: a frame arrived.
    void dataIndicatorOn();
    // The limit alarm: a beep for every frame beyond a limit, and the panel.
    void beep();
    void setAlarmVisible(bool visible);
    // A change of unit or decimal point: the chart starts afresh.
    void ShowSeries(int index);
    void BtNewClick();
    // The panel's state and the min/max captions changed.
    void displayChanged();
    // The analog scale: the needle, and the face redrawn (frequency switch).
    void KDrun(int position);
    void KDsetup();
    // The log decides whether the reading becomes a row.
    void INDataToTable(const CurrentReading &reading);
    void setBarPosition(int position);
    // The chart: a point on each series, and the move to the last page
    // between them while the chart follows it.
    void appendSeries1(double value);
    void followLastPage();
    void appendSeries2(double value);
    void setLeftAxisRange(double minimum, double maximum);
    // Family B's raw-frame trace.
    void traceFrame(const std::string &frameHex);
    // The frame's tail has run to its end.
    void frameDecoded();

    void sourceFinished();

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    class Tail;
    void setUp();
    void decodeFrame(const std::string &frameHex);

    std::unique_ptr<Tail> m_tail;
    MeterDecoder m_decoder;
    FrameAssembler m_assembler;
    TSerialDriver m_COMM2;
    std::unique_ptr<ByteSource> m_source;
    std::uint64_t m_framesDecoded = 0;
    // Receivers of frameDecoded: without any, the per-frame emission is
    // skipped (it would cost a few per cent of the decoding).
    std::atomic<int> m_frameListeners = 0;
};
