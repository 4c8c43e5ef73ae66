#include "display/UnitText.h"

namespace UnitText {

QString screenText(const QString &stored)
{
    QString out;
    out.reserve(stored.size() + 2);
    for (int i = 0; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        switch (c.unicode()) {
        case '*': out += QChar(0x03A9); break;                // Ω
        case '#': out += QStringLiteral("\u00B0C"); break;    // °C
        case '?': out += QStringLiteral("\u00B0F"); break;    // °F
        case '+': out += QChar(0x00B5); break;                // µ
        case ')': out += QStringLiteral("\u25B6|"); break;    // diode
        case '&': out += QStringLiteral("Fm"); break;
        case '$': out += QStringLiteral("BAT"); break;
        case '"': out += QStringLiteral("HOLD"); break;
        case '@': out += QLatin1Char('L'); break;
        case 'u':
            // The meter writes the micro prefix as a plain "u" before a unit letter.
            if (i + 1 < stored.size() && stored.at(i + 1).isLetter())
                out += QChar(0x00B5);
            else
                out += c;
            break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace UnitText
