/*
 * Carries meter bytes from the port m_COMM2 or from a ByteSource into the FrameAssembler. The
 * assembler's frame hook calls decodeFrame(), which hands each frame to the decoder for the
 * current family. The decoder reports through TailHooks: either Tail, which re-emits each hook as
 * this session's signal of the same name, or hooks supplied by the caller. setFamily() rebuilds
 * the assembler and rebinds the port's receive callback, and the setters write straight into the
 * decoder's reading state.
 */
#include "acquisition/MeterSession.h"

#include "acquisition/ByteSource.h"
#include "acquisition/ConnectionControl.h"
#include "display/ReadingState.h"

#include <QMetaMethod>

// The decoder's tail, turned into the session's signals.
class MeterSession::Tail : public TailHooks
{
public:
    // Tail keeps a reference to the session that owns it through m_tail, so it never outlives that
    // session.
    explicit Tail(MeterSession &session)
        : s(session)
    {
    }

    void dataIndicatorOn() override { emit s.dataIndicatorOn(); }
    void beep() override { emit s.beep(); }
    void setAlarmVisible(bool visible) override { emit s.setAlarmVisible(visible); }
    void ShowSeries(int index) override { emit s.ShowSeries(index); }
    void BtNewClick() override { emit s.BtNewClick(); }
    void displayChanged() override { emit s.displayChanged(); }
    void KDrun(int position) override { emit s.KDrun(position); }
    void KDsetup() override { emit s.KDsetup(); }
    // The signal carries the decoder's reading as it stands when the hook is called.
    void INDataToTable() override { emit s.INDataToTable(s.m_decoder.reading()); }
    void setBarPosition(int position) override { emit s.setBarPosition(position); }
    void appendSeries1(double value) override { emit s.appendSeries1(value); }
    int followLastPage() override
    {
        emit s.followLastPage();
        // The answer is always 1, after the signal has been emitted.
        return 1;
    }
    void appendSeries2(double value) override { emit s.appendSeries2(value); }
    void setLeftAxisRange(double minimum, double maximum) override { emit s.setLeftAxisRange(minimum, maximum); }
    void traceFrame(const std::string &frameHex) override { emit s.traceFrame(frameHex); }

private:
    MeterSession &s;
};

// m_decoder is built from *m_tail, so m_tail must be declared before m_decoder for it to exist at
// that point.
MeterSession::MeterSession(QObject *parent)
    : QObject(parent)
    , m_tail(std::make_unique<Tail>(*this))
    , m_decoder(*m_tail)
{
    setUp();
}

// The decoder calls the caller's hooks instead of Tail, so those hooks must outlive this session.
MeterSession::MeterSession(TailHooks &tail, QObject *parent)
    : QObject(parent)
    , m_decoder(tail)
{
    setUp();
}

void MeterSession::setUp()
{
    // COMM2 as stored: COM1 at 2400 bit/s, closed until the user connects.
    m_COMM2.setObjectName(QStringLiteral("COMM2"));
    m_COMM2.setComPort(TSerialDriver::pnCOM1);
    m_COMM2.setComPortSpeed(TSerialDriver::br2400);
    // Installs the frame hook and the port callback; without this call no frame would reach the
    // decoder.
    setFamily(Family::A);
}

MeterSession::~MeterSession()
{
    closeSource();
}

void MeterSession::setFamily(Family family)
{
    // A new assembler drops any partly assembled bytes, and its hook has to be set again because
    // the hook is bound to the object.
    m_assembler = FrameAssembler(family);
    m_assembler.setFrameHook([this](const std::string &frameHex) { decodeFrame(frameHex); });
    if (family == Family::B)
        m_COMM2.setOnReceiveData([this](TSerialDriver *sender, const std::uint8_t *data, int size) {
            HBremlaRData(sender, data, size);
        });
    else
        m_COMM2.setOnReceiveData([this](TSerialDriver *sender, const std::uint8_t *data, int size) {
            HAldaRData(sender, data, size);
        });
}

void MeterSession::setLineSpeed19200(bool fast)
{
    m_COMM2.setComPortSpeed(fast ? TSerialDriver::br19200 : TSerialDriver::br2400);
}

void MeterSession::setModelFlags(bool IFRendo, bool IFPardo)
{
    m_decoder.state().IFRendo = IFRendo;
    m_decoder.state().IFPardo = IFPardo;
}

void MeterSession::selectPort(int port)
{
    // Ports count from 1, so selectPort(1) yields the enumerator with value 0.
    m_COMM2.setComPort(static_cast<TSerialDriver::TComPortNumber>(port - 1));
}

void MeterSession::connectPort()
{
    m_COMM2.Connect();
}

void MeterSession::disconnectPort()
{
    m_COMM2.Disconnect();
}

bool MeterSession::openSource(const QString &source, QString *error)
{
    closeSource();
    // A fresh ByteSource is opened at the port's current line speed.
    m_source = std::make_unique<ByteSource>();
    if (!m_source->open(source, m_COMM2.ComPortSpeed())) {
        if (error)
            *error = m_source->errorString();
        return false;
    }
    m_source->setChunkHandler([this](const std::uint8_t *data, int size) {
        if (size > 0)
            receive(data, static_cast<std::size_t>(size));
    });
    connect(m_source.get(), &ByteSource::finished, this, &MeterSession::sourceFinished);
    return true;
}

void MeterSession::startSource()
{
    if (m_source)
        m_source->start();
}

void MeterSession::runSource(const std::function<void()> &afterDelivery)
{
    if (!m_source)
        return;
    // Replaces the handler set in openSource(), adding a callback after each delivery.
    m_source->setChunkHandler([this, afterDelivery](const std::uint8_t *data, int size) {
        if (size > 0)
            receive(data, static_cast<std::size_t>(size));
        if (afterDelivery)
            afterDelivery();
    });
    m_source->run([this] { return m_assembler.bytesToFrameEnd(); });
}

void MeterSession::closeSource()
{
    // Closes the source before destroying it, so it releases its descriptor or driver first.
    if (m_source)
        m_source->close();
    m_source.reset();
}

QString MeterSession::sourceError() const
{
    return m_source ? m_source->errorString() : QString();
}

void MeterSession::HAldaRData(TSerialDriver *, const std::uint8_t *data, int size)
{
    // Data from the port goes to the assembler's per-family handler, while receive() uses feed();
    // chunks of size 0 or less are dropped.
    if (size > 0)
        m_assembler.HAldaRData(data, static_cast<std::size_t>(size));
}

void MeterSession::HBremlaRData(TSerialDriver *, const std::uint8_t *data, int size)
{
    if (size > 0)
        m_assembler.HBremlaRData(data, static_cast<std::size_t>(size));
}

void MeterSession::receive(const std::uint8_t *data, std::size_t size)
{
    m_assembler.feed(data, size);
}

// A frame goes to the decoder of the family whose handler assembled it.
void MeterSession::decodeFrame(const std::string &frameHex)
{
    // Counts each frame handed to the decoder, whether or not anything listens.
    ++m_framesDecoded;
    if (m_assembler.family() == Family::B)
        m_decoder.LcdDisplayBremla(frameHex);
    else
        m_decoder.LcdDisplayAlda(frameHex);
    // Emits only while connectNotify() has counted a listener, so frames without listeners skip
    // the signal.
    if (m_frameListeners > 0)
        emit frameDecoded();
}

// Qt calls these with its connection lock held (a receiver's destructor
// disconnects), so they only count and never ask Qt anything back.
void MeterSession::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&MeterSession::frameDecoded))
        ++m_frameListeners;
}

void MeterSession::disconnectNotify(const QMetaMethod &signal)
{
    // A disconnection of everything comes as an invalid method and is not
    // counted: the count then errs towards emitting, never towards silence.
    if (signal == QMetaMethod::fromSignal(&MeterSession::frameDecoded) && m_frameListeners > 0)
        --m_frameListeners;
}

void MeterSession::resetReadingState()
{
    ReadingState &state = m_decoder.state();
    // Limits go just outside ±4001, and the seen extremes start inverted at -4001 and 4001.
    state.UpperLimit = 4002.0f;
    state.LowerLimit = -4002.0f;
    state.MaxSeen = -4001.0f;
    state.MinSeen = 4001.0f;
    state.LastUnitText = "113";
    state.FollowLastPage = true;
    state.FrequencyMode = false;
}

void MeterSession::setLimits(const Limits::Settings &limits)
{
    // Limits::apply writes the settings into the decoder's reading state.
    Limits::apply(limits, m_decoder.state());
}

void MeterSession::setChartFollow(bool followLastPage, bool areaSeries)
{
    m_decoder.state().FollowLastPage = followLastPage;
    m_decoder.state().BtFill = areaSeries;
}

bool MeterSession::dataAliveTick()
{
    return ConnectionControl::conTimerTick(m_decoder.state().DataAliveCount);
}
