#pragma once

#include "hid/HidCableReports.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One HID device as the system lists it.
struct HidDeviceEntry
{
    std::string path;           // "/dev/hidraw3" with the hidraw backend
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string product;        // as the device names itself; may be empty
    std::string serial;
};

// A meter cable found among them, as the port setup offers it beside the
// serial devices.
struct HidCableDevice
{
    std::string path;
    std::string chip;           // "CH9325"
    std::string description;    // "CH9325 (1a86:e008) product"
    // This user may open it for reading and writing (a udev rule grants it).
    bool accessible = false;
};

// Finds the meter cables among the HID devices. The listing and the
// permission test are injectable; by default hidapi's hidraw backend lists
// and access(2) with R_OK | W_OK decides.
class HidCableScan
{
public:
    using Enumerate = std::function<std::vector<HidDeviceEntry>()>;
    using MayOpen = std::function<bool(const std::string &path)>;

    HidCableScan();
    void setEnumerate(Enumerate e) { m_enumerate = std::move(e); }
    void setMayOpen(MayOpen m) { m_mayOpen = std::move(m); }

    // The known cables, in the order listed, each path once.
    std::vector<HidCableDevice> scan() const;

    // Every HID device hidapi lists.
    static std::vector<HidDeviceEntry> enumerateHidapi();

private:
    Enumerate m_enumerate;
    MayOpen m_mayOpen;
};

// What the reader needs of an open HID device: the feature report that sets
// the line, and input reports. hidapi behind it on a real cable; recorded
// reports in the tests.
class HidTransport
{
public:
    virtual ~HidTransport() = default;
    // The report number first; the count sent, or -1.
    virtual int sendFeatureReport(const std::vector<std::uint8_t> &report) = 0;
    // One input report into `buffer`, waiting at most `timeoutMs` (0: only
    // what is there); the count read, 0 when none, -1 on an error (the cable
    // was pulled).
    virtual int readReport(std::uint8_t *buffer, std::size_t size, int timeoutMs) = 0;

    // An open hidraw device; null with `error` set when it cannot be opened.
    static std::unique_ptr<HidTransport> openHidapi(const std::string &path, std::string &error);
};

// Reads a cable like a serial port: start() sets the line, poll() hands on
// every byte that arrived since, as the serial driver's deliveries do. No
// thread: the owner polls on its timer, as the serial driver does.
class HidCableReader
{
public:
    using Deliver = std::function<void(const std::uint8_t *data, int size)>;

    explicit HidCableReader(std::unique_ptr<HidTransport> transport);

    void setDeliver(Deliver d) { m_deliver = std::move(d); }
    // Sends the line setting; false when the cable refuses it.
    bool start(int baud, int dataBits);
    // Reads the reports waiting (at most `maxReports`) and delivers their
    // bytes in one run; false once the transport fails. A report of another
    // form is counted and skipped.
    bool poll(int maxReports = 64);

    std::uint64_t badReports() const { return m_badReports; }
    bool failed() const { return m_failed; }

private:
    std::unique_ptr<HidTransport> m_transport;
    Deliver m_deliver;
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_badReports = 0;
    bool m_failed = false;
};
