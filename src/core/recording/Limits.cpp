/*
 * Copies limits between Settings and ReadingState and maps a limit field's text to an outcome.
 */
#include "recording/Limits.h"

#include "protocol/ReadingState.h"

#include "base/IntegerText.h"

#include <cstdint>

namespace Limits {

void apply(const Settings &settings, ReadingState &state)
{
    state.UpperLimit = settings.upper;
    state.LowerLimit = settings.lower;
    state.SetMaxB = settings.upperActive;
    state.SetMinB = settings.lowerActive;
}

Settings settingsOf(const ReadingState &state)
{
    return Settings{state.UpperLimit, state.LowerLimit, state.SetMaxB, state.SetMinB};
}

Outcome evaluate(const QString &text)
{
    // The checks run in order: empty text, a lone sign (limit 0, with no minus one), a failed
    // parse, then the upper bound; negative numbers have no bound here. For example, "5" sets 4.
    if (text.isEmpty())
        return {Outcome::Refill, 0.0f};
    if (text == QLatin1String("-") || text == QLatin1String("+"))
        return {Outcome::SetLimit, 0.0f};
    const std::optional<int> value = parseInt32(text.toStdString());
    if (!value)
        return {Outcome::Invalid, 0.0f};
    if (*value >= kTooLarge)
        return {Outcome::TooLarge, 0.0f};
    // In 64 bits: the smallest 32-bit integer minus one must not wrap round
    // to the largest.
    return {Outcome::SetLimit, float(std::int64_t(*value) - 1)};
}

bool keyAllowed(QChar key)
{
    const char16_t c = key.unicode();
    return (c >= u'0' && c <= u'9') || c == 8 || c == u'+' || c == u'-';
}

} // namespace Limits
