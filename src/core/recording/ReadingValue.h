#pragma once

#include <cstdint>
#include <string_view>

// A reading as a quantity: the value text and unit text the meter showed (as
// the log stores them) turned into a number in the unit without its prefix,
// so that 3.281 k* and 3281 * are the same 3281 ohms. Display counts (the
// reading number) would make 12.34 V and 123.4 mV the same 1234.
namespace ReadingValue {

// A unit text split into its prefix and the unit proper. The meter writes the
// micro prefix as "u" ("uA"); the symbol font's micro sign "+" counts too.
struct Unit
{
    std::string_view prefix; // "", "n", "u", "+", "m", "k" or "M"
    std::string_view base;   // "V", "A", "*", "F", "Hz", "RPM", "#", "%", ...
    int exponent = 0;        // the prefix as a power of ten (-9 ... 6)
};
// A prefix letter only counts before a unit: "m" alone is a unit "m".
Unit splitUnit(std::string_view unitText);

// Whether figures of this unit are written with a prefix of their own
// (volts, amperes, ohms, farads, hertz, revolutions); temperatures, the
// percentage and the symbols are written as they are.
bool takesPrefix(std::string_view base);

struct Value
{
    enum class Kind {
        Number,   // a value: `real` and `step` hold it
        Overload, // the overload mark ("0L"): counted apart, never averaged
        NoNumber, // no digits (a blank display) or characters that are no number
    };
    Kind kind = Kind::NoNumber;
    bool negative = false;  // the sign, also of an overload
    double real = 0.0;      // the value in the base unit
    double step = 0.0;      // one count of the last digit shown, in the base unit
    int decimals = 0;       // digits after the decimal point as shown
};

// Reads a value text as the log stores it: a sign, digits, decimal points
// (the rightmost lit point is the one that counts, as for the reading's
// scale) and blanks; "L" marks an overload. Anything else is no number.
Value parse(std::string_view valueText, const Unit &unit);

// A time of day as the log writes it, "HH:MM:SS", in milliseconds since
// midnight; -1 for anything else.
std::int32_t timeOfDayMs(std::string_view text);

} // namespace ReadingValue
