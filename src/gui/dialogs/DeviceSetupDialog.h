#pragma once

#include "serial/PortChoices.h"
#include "serial/SerialDeviceScan.h"

#include <QDialog>

#include <array>
#include <vector>

class QComboBox;
class QLabel;

// "デバイス設定": which device each of the ports COM1 to COM4 stands for,
// chosen from the serial devices present, and which meter is on it (自動, or
// a maker and model of the model list). OK remembers the choices across
// runs (PortChoices); the command line and the environment still win for
// the run they name a device in. The texts come from DeviceSetupTexts.
class DeviceSetupDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DeviceSetupDialog(SerialDeviceScan scan, QWidget *parent = nullptr);

    // What the lists show now; an empty entry is the port's standard device.
    // A typed path is taken as it stands, a bare name (ttyUSB0) in /dev.
    PortChoices::Devices choices() const;
    // The meter chosen for each port: a model id, or empty for 自動.
    PortChoices::Meters meterChoices() const;

    // Looks for the devices again (an adapter plugged in meanwhile),
    // keeping each port's choice.
    void rescan();
    // Remembers the choices and closes; a settings file that cannot be
    // written is reported and the dialog stays open.
    void accept() override;

private:
    void fillLists(const PortChoices::Devices &choices);
    // The devices found and those typed in that exist.
    std::vector<SerialDevice> devicesWithTyped() const;
    void showNotes();

    SerialDeviceScan m_scan;
    std::vector<SerialDevice> m_devices;
    std::array<QComboBox *, PortChoices::kPorts> m_lists{};
    std::array<QComboBox *, PortChoices::kPorts> m_meters{};
    QLabel *m_notes = nullptr;
};
