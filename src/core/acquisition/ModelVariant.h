#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The hidden model check boxes of the window. Start-up walks them in this
// order; every checked box assigns its frame handler and title, so the last
// checked one decides. IFPardo selects nothing at start-up; the family-B
// decoder reads it.
enum class ModelBox {
    IFRendo, IFVintra, IFMistra, IFNosk, IFCalvor,
    IFBremla, IFDessim, IFFennox, IFGorlap, IFPardo,
    Count
};

constexpr int kModelBoxCount = static_cast<int>(ModelBox::Count);

struct ModelBoxInfo
{
    const char *name;        // "IFRendo"
    const char *caption;     // never shown
    char family;             // 'A', 'B', or 0 for IFPardo (not read at start-up)
    const char *title;       // window title, empty for IFPardo
    bool raisesSpeed;        // IFFennox and IFGorlap run at 19200 bit/s
};

const ModelBoxInfo &modelBoxInfo(ModelBox box);

// Which boxes are checked. The stored layout checks IFRendo only.
struct ModelVariant
{
    std::array<bool, kModelBoxCount> checked{};

    static ModelVariant stored();
    // From --model: box names with or without the "IF" prefix, any case.
    // Returns no value and sets *badName for a name that is no box.
    static std::optional<ModelVariant> fromNames(const QStringList &names, QString *badName = nullptr);

    bool isChecked(ModelBox box) const { return checked[static_cast<int>(box)]; }

    // The boxes once the running program switches to `model` (the one the
    // link's diagnosis names), as if started with --model MODEL: the
    // model's own boxes, except IFPardo, the family-B variant no model name
    // implies, which stays as it was. No value for a name that is no box.
    std::optional<ModelVariant> switchedTo(const QString &model) const;

    // The outcome of start-up's walk over the boxes.
    struct Selection
    {
        char family = 0;      // 'A' or 'B'; 0 when no box selects a handler
        QString title;
        bool speed19200 = false;
    };
    Selection select() const;
};
