/*
 * Builds the device setup dialog with one row per port: an editable device list and a meter list.
 * It fills the device lists from a scan of the serial devices and the saved choices, and saves
 * both sets of choices on OK. choices() turns each list's current text into a path, and the notes,
 * rescans and accept all read from it. fillLists rebuilds the entries with the lists' signals
 * blocked, then refreshes the notes once. Typed paths are probed quietly for the notes and again
 * with a reason on OK, which keeps the dialog open when a probe or a save fails.
 */
#include "dialogs/DeviceSetupDialog.h"

#include "serial/DeviceSetupTexts.h"
#include "base/MessageSink.h"
#include "serial/TSerialDriver.h"
#include "protocol/ProtocolRegistry.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

DeviceSetupDialog::DeviceSetupDialog(SerialDeviceScan scan, QWidget *parent)
    : QDialog(parent), m_scan(std::move(scan))
{
    setObjectName(QStringLiteral("DeviceSetup"));
    setWindowTitle(QStringLiteral("デバイス設定"));
    setMinimumWidth(480);

    auto *intro = new QLabel(QStringLiteral("COM1〜COM4 に使うシリアルデバイスと、つながっているメーターを選んでください。"
                                            "/dev/serial/by-id の名前は、USB アダプターを差し直しても変わりません。"),
                             this);
    intro->setWordWrap(true);

    auto *grid = new QGridLayout;
    // Rows and object names count from 1 (COM1 onwards), while m_lists and m_meters count from 0,
    // hence n - 1 throughout.
    for (int n = 1; n <= PortChoices::kPorts; ++n) {
        auto *list = new QComboBox(this);
        list->setObjectName(QStringLiteral("DeviceCOM%1").arg(n));
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // A device the scan does not find (a pseudo-terminal, a link of
        // one's own) is typed in; it is checked when the dialog is accepted.
        list->setEditable(true);
        list->setInsertPolicy(QComboBox::NoInsert);
        // Typed text selects no entry, so the notes are refreshed when editing ends, as well as on
        // a change of entry below.
        connect(list->lineEdit(), &QLineEdit::editingFinished, this, &DeviceSetupDialog::showNotes);
        auto *label = new QLabel(QStringLiteral("COM%1").arg(n), this);
        label->setBuddy(list);
        grid->addWidget(label, n - 1, 0);
        grid->addWidget(list, n - 1, 1);
        auto *meter = new QComboBox(this);
        meter->setObjectName(QStringLiteral("MeterCOM%1").arg(n));
        // 自動 carries an empty id, which is what meterChoices returns for it.
        meter->addItem(QStringLiteral("自動"), QString());
        for (const MeterModel &m : ProtocolRegistry::instance().models()) {
            const QString id = QString::fromUtf8(m.id.data(), qsizetype(m.id.size()));
            meter->addItem(QStringLiteral("%1 %2").arg(QString::fromUtf8(m.maker.data(), qsizetype(m.maker.size())),
                                                       QString::fromUtf8(m.model.data(), qsizetype(m.model.size()))),
                           id);
            // The id goes to the tooltip as well as to the item's data, which is what gets stored.
            meter->setItemData(meter->count() - 1, id, Qt::ToolTipRole);
        }
        // An id this program no longer knows is 自動.
        meter->setCurrentIndex(std::max(0, meter->findData(PortChoices::meter(n))));
        grid->addWidget(meter, n - 1, 2);
        m_meters[n - 1] = meter;
        // Connected while the device list is still empty; fillLists fills it later with this
        // signal blocked.
        connect(list, &QComboBox::currentIndexChanged, this, &DeviceSetupDialog::showNotes);
        m_lists[n - 1] = list;
    }
    grid->setColumnStretch(1, 1);

    m_notes = new QLabel(this);
    m_notes->setObjectName(QStringLiteral("DeviceNotes"));
    m_notes->setWordWrap(true);
    // The fix is a command to copy into a terminal.
    m_notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notes->setTextFormat(Qt::PlainText);

    auto *again = new QPushButton(QStringLiteral("再検索"), this);
    again->setObjectName(QStringLiteral("Rescan"));
    again->setAutoDefault(false);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &DeviceSetupDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DeviceSetupDialog::reject);
    connect(again, &QPushButton::clicked, this, &DeviceSetupDialog::rescan);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(grid);
    layout->addWidget(m_notes);
    layout->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addWidget(again);
    row->addStretch(1);
    row->addWidget(buttons);
    layout->addLayout(row);

    // Scanned first because fillLists reads m_devices both for the entries and to find the port's
    // standard device among them.
    m_devices = m_scan.scan();
    fillLists(PortChoices::load());
}

PortChoices::Meters DeviceSetupDialog::meterChoices() const
{
    PortChoices::Meters meters;
    for (int i = 0; i < PortChoices::kPorts; ++i)
        meters[i] = m_meters[i]->currentData().toString();
    return meters;
}

PortChoices::Devices DeviceSetupDialog::choices() const
{
    PortChoices::Devices devices;
    for (int i = 0; i < PortChoices::kPorts; ++i) {
        const QComboBox *list = m_lists[i];
        // The trimmed text is used both for the entry lookup and for the typed-path case.
        const QString text = list->currentText().trimmed();
        // An entry's own text stands for its device; anything else was typed.
        const int at = list->findText(text);
        // The standard entry's data is empty, so picking it gives an empty choice, the same as an
        // empty field. Text that matches no entry, such as ttyUSB0, becomes /dev/ttyUSB0, while
        // /tmp/ptyA stays as typed.
        if (at >= 0)
            devices[i] = list->itemData(at).toString();
        else if (!text.isEmpty())
            devices[i] = text.contains(QLatin1Char('/')) ? text : QStringLiteral("/dev/") + text;
    }
    return devices;
}

std::vector<SerialDevice> DeviceSetupDialog::devicesWithTyped() const
{
    std::vector<SerialDevice> devices = m_devices;
    // Entries from the scan are never probed again. A path chosen on two ports is probed once,
    // because after the first push_back any_of finds it.
    for (const QString &chosen : choices()) {
        if (chosen.isEmpty() || std::any_of(devices.begin(), devices.end(), [&](const SerialDevice &d) { return d.path == chosen; }))
            continue;
        // A path that probe rejects is left out of the list; no reason is collected here.
        if (const std::optional<SerialDevice> typed = m_scan.probe(chosen, nullptr))
            devices.push_back(*typed);
    }
    return devices;
}

void DeviceSetupDialog::rescan()
{
    // Read before the scan, because fillLists clears the lists and would otherwise lose a typed
    // path or a chosen entry.
    const PortChoices::Devices kept = choices();
    m_devices = m_scan.scan();
    fillLists(kept);
}

void DeviceSetupDialog::fillLists(const PortChoices::Devices &choices)
{
    for (int i = 0; i < PortChoices::kPorts; ++i) {
        QComboBox *list = m_lists[i];
        // Without the blocker, each clear and addItem would fire currentIndexChanged and rebuild
        // the notes from half-filled lists; showNotes runs once at the end instead.
        const QSignalBlocker quiet(list);
        list->clear();
        // The standard device is the first entry only, not a second time
        // among those found, where it would look the same.
        const QString standard = TSerialDriver::defaultPortDevice(i + 1);
        const auto found = std::find_if(m_devices.begin(), m_devices.end(),
                                        [&](const SerialDevice &d) { return d.path == standard; });
        // The standard entry has empty data, matching the empty choice; its text gets the scanned
        // device's details only when that device was found.
        list->addItem(DeviceSetupTexts::standardItemText(i + 1, found != m_devices.end() ? &*found : nullptr), QString());
        for (const SerialDevice &d : m_devices) {
            if (d.path == standard)
                continue;
            list->addItem(DeviceSetupTexts::itemText(d), d.path);
            list->setItemData(list->count() - 1, d.description, Qt::ToolTipRole);
        }
        int at = 0;
        // An empty choice or the standard path selects the first entry. Example: with /dev/ttyUSB1
        // saved but unplugged, findData gives -1, so a missing-device entry is appended and
        // selected.
        if (!choices[i].isEmpty() && choices[i] != standard) {
            at = list->findData(choices[i]);
            if (at < 0) {
                // Kept, so that OK does not forget an adapter that is unplugged.
                list->addItem(DeviceSetupTexts::missingItemText(choices[i]), choices[i]);
                at = list->count() - 1;
            }
        }
        list->setCurrentIndex(at);
    }
    showNotes();
}

void DeviceSetupDialog::showNotes()
{
    const QStringList lines = DeviceSetupTexts::notes(choices(), devicesWithTyped());
    m_notes->setText(lines.join(QLatin1Char('\n')));
    // With no notes the label is hidden and takes no room.
    m_notes->setVisible(!lines.isEmpty());
    // Notes that came in take their lines below the lists, not the lists'.
    if (QLayout *box = layout()) {
        // activate makes the layout take the new text into account before its height is asked for.
        box->activate();
        const int needed = box->totalHeightForWidth(width());
        // The dialog only grows; notes that get shorter leave it at its current size.
        if (needed > height())
            resize(width(), needed);
    }
}

void DeviceSetupDialog::accept()
{
    // A typed device must be one: a wrong path stays in the field to fix.
    const PortChoices::Devices chosen = choices();
    for (int i = 0; i < PortChoices::kPorts; ++i) {
        const QString &path = chosen[i];
        // Only a path with no entry, that is one typed in, is probed. A saved device kept as a
        // missing entry has data and passes unprobed, so an unplugged adapter can still be saved.
        if (path.isEmpty() || m_lists[i]->findData(path) >= 0)
            continue;
        QString why;
        // On failure the reason goes into the message, focus returns to that port's list and the
        // dialog stays open.
        if (!m_scan.probe(path, &why)) {
            messageSink().showError(QStringLiteral("COM%1: %2").arg(i + 1).arg(why));
            m_lists[i]->setFocus();
            return;
        }
    }
    QString error;
    // The devices are saved first; because of ||, a failed device save skips the meters. Either
    // failure reports error and leaves the dialog open.
    if (!PortChoices::save(choices(), &error) || !PortChoices::saveMeters(meterChoices(), &error)) {
        messageSink().showError(QStringLiteral("デバイスの設定を保存できませんでした: %1").arg(error));
        return;
    }
    // Reached only when every typed path exists and both saves succeeded.
    QDialog::accept();
}
