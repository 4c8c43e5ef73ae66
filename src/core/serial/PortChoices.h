#pragma once

#include <QString>

#include <array>

// The devices the user chose for the ports COM1 to COM4 (the port menu's
// "デバイス設定..."), kept across runs in the user's settings: QSettings of
// organisation and application "dmmlink", on Linux the file
// $XDG_CONFIG_HOME/dmmlink/dmmlink.conf (~/.config when unset). The driver
// asks here after the command line and the environment.
class PortChoices
{
public:
    static constexpr int kPorts = 4;
    using Devices = std::array<QString, kPorts>;

    // The device chosen for port n (1 to 4); empty when none was chosen. The
    // file is the user's to edit: anything but an absolute path counts as
    // no choice.
    static QString device(int n);
    // All four choices, COM1 first.
    static Devices load();
    // Replaces the four choices (an empty one forgets its port). False, with
    // a readable reason in `error`, when the settings could not be written.
    static bool save(const Devices &devices, QString *error = nullptr);
    // The meter chosen for port n: a model id of the model list, or empty
    // for 自動 (the window's own choice). Kept beside the port's device; the
    // id is not checked here (an unknown one counts as 自動 where it is used).
    static QString meter(int n);
    using Meters = std::array<QString, kPorts>;
    static Meters loadMeters();
    // Replaces the four meter choices (an empty one is 自動), or one of them.
    // False, with the reason, when the settings could not be written.
    static bool saveMeters(const Meters &meters, QString *error = nullptr);
    static bool setMeter(int n, const QString &modelId, QString *error = nullptr);

    // The settings file, for messages.
    static QString fileName();
};
