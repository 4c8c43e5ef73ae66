/*
 * Turns the window's model check boxes into a start-up choice, using a fixed table of each box's
 * name, family, title and speed. fromNames() builds a set of checked boxes from user-given names,
 * switchedTo() does the same for one model while keeping IFPardo, and select() walks the checked
 * boxes in table order to yield the family, title and line speed.
 */
#include "acquisition/ModelVariant.h"

namespace {
// The rows are indexed by casting ModelBox, so their order must match the enum.
const std::array<ModelBoxInfo, kModelBoxCount> kBoxes = {{
    {"IFRendo", "Pellmo", 'A', "Gavrel for Tarvisk_Ver.1.00", false},
    {"IFVintra", "Vintra", 'A', "Vintra Interface Program _Ver: 2.00", false},
    {"IFMistra", "Mistra", 'A', "Mistra Interface Program _Ver: 2.00", false},
    {"IFNosk", "Nosk", 'B', "REZOZO Nosk Interface Program _Ver: 1.00", false},
    {"IFCalvor", "Calvor", 'A', "calvor Interface Program _Ver: 1.00", false},
    {"IFBremla", "Bremla", 'B', "Bremla Interface Program _Ver: 3.00", false},
    {"IFDessim", "Dessim", 'B', "Dessim Interface Program _Ver: 2.00", false},
    {"IFFennox", "Fennox", 'B', "Fennox Interface Program _Ver: 0.02", true},
    {"IFGorlap", "Gorlap", 'B', "Gorlap Interface Program _Ver: 0.02", true},
    {"IFPardo", "IFPardo", 0, "", false},
}};
} // namespace

const ModelBoxInfo &modelBoxInfo(ModelBox box)
{
    return kBoxes[static_cast<int>(box)];
}

ModelVariant ModelVariant::stored()
{
    ModelVariant v;
    v.checked[static_cast<int>(ModelBox::IFRendo)] = true;
    return v;
}

std::optional<ModelVariant> ModelVariant::fromNames(const QStringList &names, QString *badName)
{
    ModelVariant v;
    for (const QString &raw : names) {
        QString name = raw.trimmed();
        // The prefix is added so "Bremla" and "ifbremla" both match "IFBremla".
        if (!name.startsWith(QLatin1String("IF"), Qt::CaseInsensitive))
            name.prepend(QLatin1String("IF"));
        bool found = false;
        for (int i = 0; i < kModelBoxCount; ++i) {
            if (name.compare(QLatin1String(kBoxes[i].name), Qt::CaseInsensitive) == 0) {
                v.checked[i] = true;
                found = true;
            }
        }
        if (!found) {
            if (badName)
                *badName = raw;
            // One unknown name rejects the whole list, and *badName gets it untrimmed.
            return std::nullopt;
        }
    }
    return v;
}

std::optional<ModelVariant> ModelVariant::switchedTo(const QString &model) const
{
    std::optional<ModelVariant> next = fromNames({model});
    // Whatever the name, IFPardo keeps its current state.
    if (next)
        next->checked[static_cast<int>(ModelBox::IFPardo)] = isChecked(ModelBox::IFPardo);
    return next;
}

ModelVariant::Selection ModelVariant::select() const
{
    Selection s;
    for (int i = 0; i < kModelBoxCount; ++i) {
        if (!checked[i] || kBoxes[i].family == 0)
            continue;
        s.family = kBoxes[i].family;
        s.title = QString::fromUtf8(kBoxes[i].title);
        // Once set, speed19200 stays set. With IFFennox and IFBremla checked, the family and title
        // come from IFBremla, but the speed is still 19200.
        if (kBoxes[i].raisesSpeed)
            s.speed19200 = true;
    }
    return s;
}
