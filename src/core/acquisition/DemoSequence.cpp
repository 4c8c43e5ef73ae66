#include "acquisition/DemoSequence.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using Bytes = FrameEncoder::Bytes;
using Frames = std::vector<Bytes>;

// A reading that wanders a few counts around a target, as a real input does.
class Drift
{
public:
    explicit Drift(std::uint32_t seed) : m_rng(seed) {}

    int step(int value, int target, int jitter)
    {
        std::uniform_int_distribution<int> noise(-jitter, jitter);
        const int pull = (target - value) / 4;
        return value + pull + noise(m_rng);
    }

private:
    std::mt19937 m_rng;
};

// Four display characters of a magnitude with the meter's leading-zero
// blanking: zeros left of the units digit go dark.
std::string aldaDigits(int magnitude, int point)
{
    std::string d = std::to_string(std::min(std::abs(magnitude), 9999));
    d.insert(0, 4 - d.size(), '0');
    const int unitsDigit = point == 0 ? 3 : point - 1;
    for (int i = 0; i < unitsDigit && d[i] == '0'; ++i)
        d[i] = ' ';
    return d;
}

std::string bremlaDigits(int magnitude)
{
    std::string d = std::to_string(std::min(std::abs(magnitude), 9999));
    d.insert(0, 4 - d.size(), '0');
    return d;
}

// `counts` with the point after digit `point`, under the annunciators that
// `lit` turns on.
FrameEncoder::AldaDisplay alda(int counts, int point, FrameEncoder::AldaDisplay lit)
{
    lit.digits = aldaDigits(counts, point);
    lit.minus = counts < 0;
    lit.point = point;
    return lit;
}

// `counts` in `range` of `function`, with the status and options of `rest`
// (AUTO with the interface on unless it says otherwise); a negative reading
// adds the minus to the status.
FrameEncoder::BremlaDisplay bremla(char function, int range, int counts, FrameEncoder::BremlaDisplay rest = {})
{
    rest.range = range;
    rest.digits = bremlaDigits(counts);
    rest.function = function;
    rest.status |= counts < 0 ? 4 : 0;
    return rest;
}

} // namespace

std::vector<FrameEncoder::Bytes> DemoSequence::familyA(std::uint32_t seed)
{
    Frames frames;
    Drift drift(seed);

    // DC volts: a supply turned up from 1.5 V past 4 V, where the meter
    // switches from the 4 V to the 40 V range, then down through zero to
    // about -3.5 V and back to zero.
    int mv = 1500;
    auto volts = [&](int targetMv, int count) {
        for (int i = 0; i < count; ++i) {
            mv = drift.step(mv, targetMv, 3);
            const bool lowRange = std::abs(mv) < 4000;
            frames.push_back(FrameEncoder::encodeAlda(
                alda(lowRange ? mv : mv / 10, lowRange ? 1 : 2, {.dc = true, .autoRange = true, .volt = true})));
        }
    };
    volts(3900, 16);
    volts(4600, 16);
    volts(2500, 16);
    volts(-3500, 24);
    volts(0, 16);

    // Ohms: a 3.3 kOhm resistor on the probes (a 4000-count meter shows it
    // in its 4 kOhm range), then the probes lifted (open circuit: the
    // overload L in the 40 MOhm range).
    int ohms = 3302;
    for (int i = 0; i < 24; ++i) {
        ohms = drift.step(ohms, 3302, 2);
        frames.push_back(FrameEncoder::encodeAlda(alda(ohms, 1, {.autoRange = true, .kilo = true, .ohm = true})));
    }
    for (int i = 0; i < 12; ++i)
        frames.push_back(
            FrameEncoder::encodeAlda({.digits = " 0L ", .point = 2, .autoRange = true, .mega = true, .ohm = true}));

    // Frequency: the mains a little under 50 Hz (the frequency scale ends at
    // 50.00), then a 1 kHz test oscillator.
    int centiHz = 4990;
    for (int i = 0; i < 20; ++i) {
        centiHz = drift.step(centiHz, 4990, 2);
        frames.push_back(FrameEncoder::encodeAlda(alda(centiHz, 2, {.autoRange = true, .hertz = true})));
    }
    int khz = 1000;
    for (int i = 0; i < 16; ++i) {
        khz = drift.step(khz, 1000, 1);
        frames.push_back(FrameEncoder::encodeAlda(alda(khz, 1, {.autoRange = true, .kilo = true, .hertz = true})));
    }

    // Temperature: a probe picked up from the bench and held in the hand.
    int tenthC = 235;
    for (int i = 0; i < 24; ++i) {
        tenthC = drift.step(tenthC, i < 6 ? 235 : 312, 1);
        frames.push_back(FrameEncoder::encodeAlda(alda(tenthC, 3, {.celsius = true})));
    }
    return frames;
}

std::vector<FrameEncoder::Bytes> DemoSequence::familyB(std::uint32_t seed)
{
    Frames frames;
    Drift drift(seed);

    // Voltage, DC: 4 V range (range 1, 3.999) up into the 40 V range
    // (range 2), then down through zero to a negative reading.
    int mv = 2200;
    auto volts = [&](int targetMv, int count) {
        for (int i = 0; i < count; ++i) {
            mv = drift.step(mv, targetMv, 3);
            const bool lowRange = std::abs(mv) < 4000;
            const auto d = bremla('B', lowRange ? 1 : 2, lowRange ? mv : mv / 10, {.option2 = 0x8 | 0x2});
            frames.push_back(FrameEncoder::encodeBremla(d));
        }
    };
    volts(3900, 12);
    volts(5200, 16);
    volts(-2400, 24);
    volts(0, 12);

    // Resistance: 3.3 kOhm (range 1, 3.302 k), then the probes lifted.
    int ohms = 3290;
    for (int i = 0; i < 20; ++i) {
        ohms = drift.step(ohms, 3302, 2);
        frames.push_back(FrameEncoder::encodeBremla(bremla('3', 1, ohms)));
    }
    for (int i = 0; i < 10; ++i)
        frames.push_back(FrameEncoder::encodeBremla(bremla('3', 5, 0, {.status = 1}))); // overload

    // Frequency: mains (range 0, Hz) then 1 kHz (range 1, kHz).
    int hz = 50;
    for (int i = 0; i < 12; ++i) {
        hz = drift.step(hz, 50, 1);
        frames.push_back(FrameEncoder::encodeBremla(bremla('2', 0, hz)));
    }
    int tenHz = 100;
    for (int i = 0; i < 12; ++i) {
        tenHz = drift.step(tenHz, 100, 1);
        frames.push_back(FrameEncoder::encodeBremla(bremla('2', 1, tenHz)));
    }

    // Capacitance: a 10 uF capacitor (range 4, 10.05 uF) charging the reading up.
    int cuF = 200;
    for (int i = 0; i < 16; ++i) {
        cuF = drift.step(cuF, 1005, 2);
        frames.push_back(FrameEncoder::encodeBremla(bremla('6', 4, cuF)));
    }

    // Temperature in degrees Celsius (alternate-unit bit): warming in the hand.
    int c = 23;
    for (int i = 0; i < 16; ++i) {
        c = drift.step(c, i < 4 ? 23 : 31, 1);
        frames.push_back(FrameEncoder::encodeBremla(bremla('4', 0, c, {.status = 8, .option2 = 0x0}))); // manual
    }

    // Diode test: a silicon junction, then the probes lifted (overload).
    int drop = 612;
    for (int i = 0; i < 12; ++i) {
        drop = drift.step(drop, 615, 1);
        frames.push_back(FrameEncoder::encodeBremla(bremla('1', 0, drop, {.option2 = 0x8})));
    }
    for (int i = 0; i < 8; ++i)
        frames.push_back(FrameEncoder::encodeBremla(bremla('1', 0, 0, {.status = 1, .option2 = 0x8})));
    return frames;
}

std::vector<FrameEncoder::Bytes> DemoSequence::of(FrameAssembler::Family family, std::uint32_t seed)
{
    return family == FrameAssembler::Family::A ? familyA(seed) : familyB(seed);
}
