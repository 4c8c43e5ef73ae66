#pragma once

#include <QString>

// What a stored unit text reads as on the screen: "k*" -> "kΩ", "uA" -> "µA",
// "#" -> "°C", "?" -> "°F", "+" -> "µ"; letters pass unchanged. Stored data,
// the text export and the printed report keep the original characters.
// The panel draws these symbols itself (LcdGlyphs); everything else that
// writes a unit for a person to read uses this text.
namespace UnitText {

QString screenText(const QString &stored);

} // namespace UnitText
