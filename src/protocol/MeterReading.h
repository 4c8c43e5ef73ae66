#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// One reading as a meter's display shows it, whatever protocol carried it.
// Every decoder fills the same fields, so the window, the log, the chart,
// `--decode` and `--json` need to know nothing of a protocol.
struct MeterReading
{
    enum Flag : std::uint32_t {
        Auto = 1u << 0,
        Hold = 1u << 1,
        Rel = 1u << 2,
        Min = 1u << 3,
        Max = 1u << 4,
        Diode = 1u << 5,
        Beep = 1u << 6,          // continuity
        LowBattery = 1u << 7,
        Overload = 1u << 8,      // the display shows OL (value is +-infinity)
        Ac = 1u << 9,
        Dc = 1u << 10,
        Peak = 1u << 11,
        Avg = 1u << 12,
        Manual = 1u << 13,       // the meter says MANU (not merely "no AUTO")
    };

    enum class Quantity : std::uint8_t {
        Unknown, Voltage, Current, Resistance, Continuity, Diode, Capacitance,
        Frequency, DutyCycle, Temperature, Power, Gain, Conductance, Percent, Hfe,
    };

    // The digits as the display shows them, with sign and point: "-0.123",
    // "22.000", "OL", ".OL", or empty when the display is blank.
    std::string display;
    // The number the display shows, in the unit with its prefix (2.5 for
    // "2.500 kΩ"); NaN when the display holds no number, +-infinity for OL.
    double value = std::nan("");
    // Decimal exponent of the prefix: -12 p, -9 n, -6 µ, -3 m, 0, 3 k, 6 M, 9 G.
    int prefix = 0;
    // The unit without prefix, UTF-8: "V", "A", "Ω", "F", "Hz", "%", "°C",
    // "°F", "dB", "dBm", "W", "S", "hFE", or empty.
    std::string unit;
    Quantity quantity = Quantity::Unknown;
    std::uint32_t flags = 0;

    // The display's own geometry, for the panel, the bar and the scale: how
    // many digit positions it has (4, 5), its full scale in counts (4000,
    // 6000, 22000, 60000), the digits as a whole count with the point
    // ignored ("-1.234" -> -1234) and the point's position from the left
    // (0: none; 1: after the first digit position).
    int digitCount = 4;
    int countRange = 4000;
    int counts = 0;
    int point = 0;

    // The meter's other displays (a second display, a bar), each read as its
    // own reading; the main display above drives the window.
    std::vector<MeterReading> secondary;

    bool has(Flag f) const { return (flags & f) != 0; }
    void set(Flag f, bool on = true) { flags = on ? (flags | f) : (flags & ~static_cast<std::uint32_t>(f)); }
    // The value in the unit without prefix (2500 for "2.500 kΩ").
    double siValue() const { return value * std::pow(10.0, prefix); }
};
