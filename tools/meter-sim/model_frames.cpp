/*
 * Builds simulated meter output as lists of encoded frames: either a scripted demonstration that
 * sweeps readings through several meter functions, or random frames. The demonstration passes each
 * swept value to encodeShown, which tries display formats until the encoder accepts one, and keeps
 * only the frames it accepts. If it accepts none, the same seeded generator feeds randomFrames
 * instead, so the seed still fixes the output.
 */
#include "model_frames.h"

#include "protocol/FrameEncoder.h"
#include "protocol/DisplayDigits.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using Q = MeterReading::Quantity;

// The fixed part of one sweep: quantity, unit text, prefix exponent and flag bits, copied into
// every reading built from it.
struct Shown
{
    Q quantity;
    const char *unit;
    int prefix;
    std::uint32_t flags;
};

// `value` in the first number of decimals (most first) the encoder takes,
// or as an overload at the first point position it takes.
bool encodeShown(const ProtocolEncoder &encoder, const Shown &shown, double value, bool overload,
                 ProtocolEncoder::Bytes &frame)
{
    MeterReading r;
    r.quantity = shown.quantity;
    r.unit = shown.unit;
    r.prefix = shown.prefix;
    r.flags = shown.flags;
    // A four-display meter shows the same reading on each.
    const bool fourPackets = encoder.protocol().frameSize() == 56;
    // Four digits where the meter takes them, five only where it must.
    for (int maxDigits = 4; maxDigits <= 5; ++maxDigits) {
        // Decimals run from most to fewest, so the most precise text within maxDigits comes first:
        // 3.301 is tried as "3.3010", then "3.301", and so on, until countsOf and the encoder both
        // accept it.
        for (int decimals = 4; decimals >= 0; --decimals) {
            if (overload) {
                r.set(MeterReading::Overload);
                r.display = "OL";
                // An overload has no value, so only the point position and digit count change
                // between attempts.
                r.point = decimals;
                r.digitCount = maxDigits;
            } else {
                char text[32];
                std::snprintf(text, sizeof text, "%.*f", decimals, value);
                int counts = 0, shownDecimals = 0, digits = 0;
                if (!display_digits::countsOf(text, counts, shownDecimals, digits) || digits > maxDigits)
                    continue;
                r.display = text;
                r.value = std::atof(text);
                r.counts = counts;
                r.digitCount = maxDigits;
                // Here the point counts digits from the left, so "3.301" with maxDigits 4 and
                // three shown decimals gives point 1, and a whole number gives 0.
                r.point = shownDecimals ? maxDigits - shownDecimals : 0;
            }
            // Cleared first, so the three copies made next never carry secondaries left over from
            // an earlier attempt.
            r.secondary.clear();
            if (fourPackets)
                r.secondary.assign(3, r);
            if (encoder.encode(r, frame))
                return true;
        }
    }
    return false;
}

} // namespace

Frames modelDemonstration(const ProtocolEncoder &encoder, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> drift(-0.002, 0.002);
    Frames frames;
    ProtocolEncoder::Bytes frame;
    auto play = [&](const Shown &shown, double from, double to, int steps, bool overload = false) {
        for (int i = 0; i < steps; ++i) {
            // The sweep includes both ends, and a single step plays `from` without dividing by
            // zero. For example, 0.512 to 3.301 in 12 steps rises by about 0.2535 each step, and
            // drift then scales each value by up to 0.2%.
            const double v = from + (to - from) * i / (steps > 1 ? steps - 1 : 1);
            if (encodeShown(encoder, shown, v * (1.0 + drift(rng)), overload, frame))
                frames.push_back(frame);
        }
    };
    const std::uint32_t dcAuto = MeterReading::Dc | MeterReading::Auto;
    play({Q::Voltage, "V", 0, dcAuto}, 0.512, 3.301, 12);
    play({Q::Voltage, "V", 0, dcAuto}, 1.2, -1.2, 8);
    play({Q::Resistance, "\u03A9", 3, MeterReading::Auto}, 3.302, 3.302, 6);
    play({Q::Resistance, "\u03A9", 6, MeterReading::Auto}, 0, 0, 4, true);
    play({Q::Voltage, "V", 0, MeterReading::Ac | MeterReading::Auto}, 229.8, 231.2, 6);
    play({Q::Frequency, "Hz", 0, MeterReading::Auto}, 50.02, 49.98, 4);
    play({Q::Frequency, "Hz", 3, MeterReading::Auto}, 1.000, 1.000, 4);
    play({Q::Diode, "V", 0, MeterReading::Diode}, 0.512, 0.515, 4);
    play({Q::Capacitance, "F", -9, MeterReading::Auto}, 98.0, 100.4, 4);
    play({Q::Temperature, "\u00B0C", 0, 0}, 23.5, 31.2, 8);
    if (frames.empty()) {
        // A protocol that shows none of these still plays something.
        return randomFrames(encoder, rng, 40);
    }
    return frames;
}

// A count of zero or less returns an empty list.
Frames randomFrames(const ProtocolEncoder &encoder, std::mt19937 &rng, int count)
{
    Frames frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(encoder.randomFrame(rng));
    return frames;
}

Frames randomFamilyFrames(FrameAssembler::Family family, std::mt19937 &rng, int count)
{
    // Returns rng() modulo n, from 0 to n-1, so n must be positive.
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Frames frames;
    for (int i = 0; i < count; ++i) {
        if (family == FrameAssembler::Family::A) {
            FrameEncoder::AldaDisplay d;
            d.digits.clear();
            // About one frame in ten is an overload, with its third digit replaced by 'L'.
            const bool overload = pick(10) == 0;
            for (int k = 0; k < 4; ++k)
                d.digits.push_back(overload && k == 2 ? 'L' : char('0' + pick(10)));
            d.minus = pick(2);
            d.point = pick(4);
            bool *bits[] = {&d.ac, &d.dc, &d.autoRange, &d.micro, &d.nano, &d.kilo, &d.diode, &d.milli, &d.percent,
                            &d.mega, &d.fm, &d.farad, &d.ohm, &d.rec, &d.hold, &d.ampere, &d.volt, &d.hertz,
                            &d.battery, &d.celsius};
            // Each flag is set on its own with a chance of one in four, so several unit and prefix
            // flags can be set at the same time.
            for (bool *b : bits)
                *b = pick(4) == 0;
            frames.push_back(FrameEncoder::encodeAlda(d));
        } else {
            FrameEncoder::BremlaDisplay d;
            d.range = pick(8);
            d.digits.clear();
            for (int k = 0; k < 4; ++k)
                d.digits.push_back(char('0' + pick(10)));
            // The function is one of sixteen characters, '0' to '9' or 'A' to 'F'.
            d.function = "0123456789ABCDEF"[pick(16)];
            d.status = pick(16);
            d.option1 = pick(16);
            d.option2 = pick(16);
            frames.push_back(FrameEncoder::encodeBremla(d));
        }
    }
    return frames;
}
