#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The report format of the USB cables that carry a meter's serial line as a
// HID device (WCH CH9325 in the UT-D04, and the Hoitek HE2325U before it).
// Pure functions: the device path and the tests go through the same ones.
namespace hidcable {

struct CableKind
{
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::string_view chip;      // "CH9325", "HE2325U"
};

// The cables this program reads.
const std::vector<CableKind> &knownCables();
// Null for a device that is none of them.
const CableKind *cableKind(std::uint16_t vendorId, std::uint16_t productId);

// The feature report that starts the cable at a line speed: the report
// number (0), the speed as 16 bits least significant first, two bytes the
// chip ignores, then the data bits less five. The chip knows no parity or
// stop bits setting; it passes the data bits as they come.
std::vector<std::uint8_t> lineReport(int baud, int dataBits);

// The largest input report, and the most serial bytes one carries.
constexpr std::size_t kReportSize = 8;
constexpr std::size_t kMaxPayload = 7;

// The serial bytes one input report carries: its first byte is 0xF0 with
// the count in the low nibble, the bytes follow. Returns false, and leaves
// `out` alone, for a report that does not have this form (a wrong marker, a
// count beyond the report); true with nothing added for an empty one.
bool appendPayload(std::span<const std::uint8_t> report, std::vector<std::uint8_t> &out);

// The reverse, for tests and for a simulated cable: the reports that carry
// `bytes`, at most seven each.
std::vector<std::vector<std::uint8_t>> reportsFor(std::span<const std::uint8_t> bytes);

} // namespace hidcable
