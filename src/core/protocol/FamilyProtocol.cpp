/*
 * Puts families A and B behind the Protocol interface by reusing FrameAssembler for framing and
 * MeterDecoder for decoding. Frames travel as FrameHex text, one uppercase hexadecimal character
 * per byte. valid() repeats the assembler's acceptance test on that text, and decode() runs the
 * family's decoder on a fresh state and copies its CurrentReading into a MeterReading.
 * FamilyFrameSync wraps an assembler and passes each accepted frame's text to its hook as bytes.
 */
#include "protocol/FamilyProtocol.h"

#include "protocol/MeterDecoder.h"
#include "protocol/ProtocolRegistry.h"

#include <string>

namespace {

std::span<const std::uint8_t> bytesOf(const std::string &text)
{
    // The span views the string's own storage, so it stays valid only while that string lives
    // unchanged; the frame hook passes it on within the callback.
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

// The stored unit characters as a unit and its prefix.
void unitOf(const std::string &stored, MeterReading &reading)
{
    std::string_view u = stored;
    reading.prefix = 0;
    // A prefix letter is stripped only when something follows it, so "mV" gives prefix -3 and unit
    // V, while a lone "m" stays the unit.
    if (u.size() > 1) {
        switch (u.front()) {
        case 'n': reading.prefix = -9; u.remove_prefix(1); break;
        case 'u': case '+': reading.prefix = -6; u.remove_prefix(1); break;
        case 'm': reading.prefix = -3; u.remove_prefix(1); break;
        case 'k': reading.prefix = 3; u.remove_prefix(1); break;
        case 'M': reading.prefix = 6; u.remove_prefix(1); break;
        default: break;
        }
    }
    using Q = MeterReading::Quantity;
    if (u == "V") { reading.unit = "V"; reading.quantity = Q::Voltage; }
    else if (u == "A") { reading.unit = "A"; reading.quantity = Q::Current; }
    else if (u == "*") { reading.unit = "Ω"; reading.quantity = Q::Resistance; }
    else if (u == "F") { reading.unit = "F"; reading.quantity = Q::Capacitance; }
    else if (u == "Hz") { reading.unit = "Hz"; reading.quantity = Q::Frequency; }
    else if (u == "#") { reading.unit = "°C"; reading.quantity = Q::Temperature; }
    else if (u == "?") { reading.unit = "°F"; reading.quantity = Q::Temperature; }
    else if (u == "%") { reading.unit = "%"; reading.quantity = Q::DutyCycle; }
    else reading.unit = std::string(u);
}

class SilentTail : public TailHooks
{
};

} // namespace

FamilyProtocol::FamilyProtocol(Family family)
    : m_family(family)
{
}

const FamilyProtocol &FamilyProtocol::of(Family family)
{
    // These ids match the ones id() returns for each family.
    const Protocol *p = ProtocolRegistry::instance().protocol(family == Family::B ? "family-b" : "family-a");
    return *static_cast<const FamilyProtocol *>(p);
}

const FamilyProtocol *FamilyProtocol::asFamily(const Protocol *protocol)
{
    return dynamic_cast<const FamilyProtocol *>(protocol);
}

std::string_view FamilyProtocol::id() const
{
    return m_family == Family::B ? "family-b" : "family-a";
}

std::vector<LineSettings> FamilyProtocol::lines() const
{
    // Two of the family-B models run their line at 19200 bit/s.
    return {LineSettings{2400, 8, 'N', 1, true, false}, LineSettings{19200, 8, 'N', 1, true, false}};
}

std::size_t FamilyProtocol::frameSize() const
{
    return m_family == Family::B ? 11 : FrameAssembler::kMaxPendingA;
}

std::unique_ptr<FrameSync> FamilyProtocol::makeFrameSync() const
{
    return std::make_unique<FamilyFrameSync>(m_family);
}

bool FamilyProtocol::valid(std::span<const std::uint8_t> frame) const
{
    const auto hexDigit = [](std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    for (std::uint8_t c : frame)
        if (!hexDigit(c))
            return false;
    if (m_family == Family::A)
        return frame.size() == FrameAssembler::kMaxPendingA;
    // Family B needs 'A' first and 'D' as the eleventh character, the low nibbles of the line feed
    // and the carriage return, which is the same test the assembler applies.
    return frame.size() >= 11 && frame.size() <= FrameAssembler::kMaxPendingB && frame[0] == 'A' && frame[10] == 'D';
}

bool FamilyProtocol::decode(std::span<const std::uint8_t> frame, MeterReading &reading) const
{
    if (!valid(frame))
        return false;
    // The family's own decoder, on a scratch state as at start-up.
    SilentTail tail;
    MeterDecoder decoder(tail);
    show(frame, decoder);
    // A frame that passes valid() can still yield no number, and then no reading is reported.
    if (!decoder.lastFrame().hasReadingNumber)
        return false;
    const CurrentReading &r = decoder.reading();
    reading = MeterReading{};
    reading.display = r.ReadingValueText;
    reading.counts = static_cast<int>(r.ReadingNumber);
    reading.point = decoder.lastFrame().pointPosition;
    unitOf(r.ReadingUnitText, reading);
    reading.set(MeterReading::Ac, r.ReadingModeText == "AC");
    reading.set(MeterReading::Dc, r.ReadingModeText == "DC");
    reading.set(MeterReading::Auto, r.ReadingAutoText == "AUTO");
    reading.set(MeterReading::Manual, r.ReadingAutoText == "MANU");
    if (decoder.lastFrame().overload != DecodedFrame::Overload::None) {
        reading.set(MeterReading::Overload);
        reading.value = decoder.lastFrame().overload == DecodedFrame::Overload::Negative
                            ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
    } else {
        double value = reading.counts;
        // The loop divides once for each position from point up to 3: counts 1234 with point 2
        // give 12.34, and with point 1 give 1.234; point 0 leaves the counts whole.
        for (int i = reading.point; i > 0 && i < 4; ++i)
            value /= 10.0;
        reading.value = value;
    }
    return true;
}

void FamilyProtocol::show(std::span<const std::uint8_t> frame, MeterDecoder &decoder) const
{
    // The decoders read a std::string; one kept per thread spares an
    // allocation per frame for the longer family-B texts.
    static thread_local std::string frameHex;
    // The bytes are copied into the reused string, so the caller's span need not outlive this
    // call.
    frameHex.assign(reinterpret_cast<const char *>(frame.data()), frame.size());
    if (m_family == Family::B)
        decoder.LcdDisplayBremla(frameHex);
    else
        decoder.LcdDisplayAlda(frameHex);
}

FamilyFrameSync::FamilyFrameSync(FrameAssembler::Family family)
    : m_assembler(family)
{
    connectHook();
}

void FamilyFrameSync::connectHook()
{
    // The lambda captures this and checks m_hook at every frame, so a hook set after construction
    // still takes effect.
    m_assembler.setFrameHook([this](const std::string &frameHex) {
        if (m_hook)
            m_hook(bytesOf(frameHex));
    });
}

void FamilyFrameSync::reset()
{
    // A fresh assembler drops the pending text and the discarded count, and it has no hook, so the
    // hook must be connected again.
    m_assembler = FrameAssembler(m_assembler.family());
    connectHook();
}
