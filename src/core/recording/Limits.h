#pragma once

#include <QChar>
#include <QString>

// The rules that turn the text of a limit field (Setmax, SetMin) into the
// limit's value. Plain logic: the fields and their handlers are in
// LimitControls.
struct ReadingState;

namespace Limits {

// The two limits as the alarm and the scale's band read them: start values
// beyond every display count, each active only while its box is checked.
struct Settings
{
    float upper = 4002.0f;
    float lower = -4002.0f;
    bool upperActive = false;
    bool lowerActive = false;
};
// Puts the limits where the common tail and the scale read them.
void apply(const Settings &settings, ReadingState &state);
// The limits the common tail now reads.
Settings settingsOf(const ReadingState &state);
// The alarm's test: a reading (in display counts) above the active upper
// or below the active lower limit; a reading equal to a limit is inside.
inline bool isBeyond(const Settings &settings, float number)
{
    return (settings.upperActive && number > settings.upper) || (settings.lowerActive && number < settings.lower);
}

// Refused values and what replaces them in the field.
inline constexpr int kTooLarge = 100000000;
inline const char *const kTooLargeMessage = "100000000以上は入力できません";
inline const char *const kTooLargeRefill = "1000000";

struct Outcome
{
    enum Kind {
        Refill,   // empty field: put "0" into it, then go on with "0"
        SetLimit, // the limit becomes `limit`
        TooLarge, // refuse: message, and the field gets kTooLargeRefill
        Invalid,  // not a 32-bit integer: error report, the limit stays
    };
    Kind kind = SetLimit;
    float limit = 0.0f;
};

// What a change of the field's text does. A lone sign counts as 0; any other
// number N sets the limit N - 1 (for the upper as for the lower limit), so an
// upper limit entered as N alarms from N on.
Outcome evaluate(const QString &text);

// The key filter shared by both fields: digits, backspace, "+" and "-" pass;
// every other character is discarded.
bool keyAllowed(QChar key);

} // namespace Limits
