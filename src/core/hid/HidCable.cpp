/*
 * Finds USB meter cables among the HID devices hidapi lists, and reads them through a transport.
 * HidCableScan calls its enumerate function (hidapi by default) and keeps entries whose vendor and
 * product IDs match a known cable kind. It then tests each kept path with its mayOpen function.
 * openHidapi wraps an opened hid_device in HidapiTransport, which closes it when destroyed.
 * HidCableReader owns that transport: start() sends the line report once, and each poll() drains
 * the waiting input reports and hands their payload bytes to the deliver callback in one call.
 */
#include "hid/HidCable.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <unistd.h>

namespace {

// Keeps ASCII code points as they are and turns every other one into '?', so a product name
// becomes a plain byte string. A null pointer gives an empty string.
std::string narrow(const wchar_t *w)
{
    std::string s;
    if (!w)
        return s;
    for (; *w; ++w)
        s += *w < 0x80 ? static_cast<char>(*w) : '?';
    return s;
}

// hid_init once per run; hid_exit is left to the process's end, since the
// scan and any open cable share the library's state.
bool hidInit()
{
    // Because this is a function-local static, hid_init runs on the first call only. Every later
    // call returns that first result, so a failed start is never retried.
    static const bool ok = hid_init() == 0;
    return ok;
}

class HidapiTransport : public HidTransport
{
public:
    explicit HidapiTransport(hid_device *d) : m_device(d) {}
    // The transport owns the handle: destroying it closes the device, so the reader's unique_ptr
    // decides how long the device stays open.
    ~HidapiTransport() override { hid_close(m_device); }

    int sendFeatureReport(const std::vector<std::uint8_t> &report) override
    {
        return hid_send_feature_report(m_device, report.data(), report.size());
    }
    int readReport(std::uint8_t *buffer, std::size_t size, int timeoutMs) override
    {
        return hid_read_timeout(m_device, buffer, size, timeoutMs);
    }

private:
    hid_device *m_device;
};

} // namespace

// By default hidapi lists the devices, and a path counts as openable when access() grants both
// read and write to the process's real user.
HidCableScan::HidCableScan()
    : m_enumerate(&HidCableScan::enumerateHidapi),
      m_mayOpen([](const std::string &path) { return ::access(path.c_str(), R_OK | W_OK) == 0; })
{
}

std::vector<HidDeviceEntry> HidCableScan::enumerateHidapi()
{
    std::vector<HidDeviceEntry> list;
    if (!hidInit())
        return list;
    // Vendor and product 0 ask hidapi for every HID device. The list is freed below, after its
    // strings have been copied into the entries.
    hid_device_info *all = hid_enumerate(0, 0);
    for (hid_device_info *d = all; d; d = d->next) {
        HidDeviceEntry e;
        // A null path becomes empty, and scan() drops entries with an empty path.
        e.path = d->path ? d->path : "";
        e.vendorId = d->vendor_id;
        e.productId = d->product_id;
        e.product = narrow(d->product_string);
        e.serial = narrow(d->serial_number);
        list.push_back(std::move(e));
    }
    hid_free_enumeration(all);
    return list;
}

std::vector<HidCableDevice> HidCableScan::scan() const
{
    std::vector<HidCableDevice> cables;
    for (const HidDeviceEntry &e : m_enumerate()) {
        const hidcable::CableKind *kind = hidcable::cableKind(e.vendorId, e.productId);
        if (!kind || e.path.empty())
            continue;
        // A device with several interfaces is listed once per interface.
        if (std::any_of(cables.begin(), cables.end(), [&](const HidCableDevice &c) { return c.path == e.path; }))
            continue;
        // Each ID is printed as four hex digits, e.g. "1a86:e008": nine characters plus the
        // terminator, well within 16.
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", e.vendorId, e.productId);
        HidCableDevice c;
        c.path = e.path;
        c.chip = std::string(kind->chip);
        // The product name is appended after a blank only when the device gave one, so a cable
        // without a name reads just "CH9325 (1a86:e008)".
        c.description = c.chip + " (" + ids + ")" + (e.product.empty() ? "" : " " + e.product);
        // A cable this user cannot open is still listed, with accessible left false.
        c.accessible = m_mayOpen(e.path);
        cables.push_back(std::move(c));
    }
    return cables;
}

std::unique_ptr<HidTransport> HidTransport::openHidapi(const std::string &path, std::string &error)
{
    if (!hidInit()) {
        error = "hidapi could not start";
        return nullptr;
    }
    hid_device *d = hid_open_path(path.c_str());
    if (!d) {
        // After a failed open, access() tells a permission problem apart from any other failure,
        // so only the first message points at the udev rule.
        error = ::access(path.c_str(), R_OK | W_OK) == 0 ? "cannot open " + path
                                                         : "no permission to open " + path + " (see the udev rule)";
        return nullptr;
    }
    return std::make_unique<HidapiTransport>(d);
}

HidCableReader::HidCableReader(std::unique_ptr<HidTransport> transport) : m_transport(std::move(transport)) {}

// The whole report must go out. A short count or -1 marks the reader failed, and every later
// poll() then returns false without reading.
bool HidCableReader::start(int baud, int dataBits)
{
    const std::vector<std::uint8_t> report = hidcable::lineReport(baud, dataBits);
    if (m_transport->sendFeatureReport(report) != static_cast<int>(report.size())) {
        m_failed = true;
        return false;
    }
    return true;
}

bool HidCableReader::poll(int maxReports)
{
    if (m_failed)
        return false;
    // The buffer is cleared and reused on every poll, so each delivery carries only the bytes read
    // in this poll.
    m_bytes.clear();
    std::uint8_t buffer[hidcable::kReportSize];
    for (int i = 0; i < maxReports; ++i) {
        // With a timeout of 0 the loop stops at the first empty read instead of waiting. It also
        // stops after maxReports reports, even if more are queued.
        const int n = m_transport->readReport(buffer, sizeof buffer, 0);
        // A negative count marks the reader failed for good. Bytes already gathered in this poll
        // are still delivered below.
        if (n < 0) {
            m_failed = true;
            break;
        }
        if (n == 0)
            break;
        // A malformed report is counted and skipped, and the loop goes on with the next one.
        if (!hidcable::appendPayload(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)), m_bytes))
            ++m_badReports;
    }
    // All reports read in this poll go out in one call. No call is made when nothing arrived or no
    // callback is set.
    if (!m_bytes.empty() && m_deliver)
        m_deliver(m_bytes.data(), static_cast<int>(m_bytes.size()));
    return !m_failed;
}
