/*
 * Holds the table of known cable IDs and the byte-level pieces of the cable format. lineReport
 * builds the feature report that sets the line, appendPayload unpacks one input report, and
 * reportsFor packs bytes into reports of the same form, which appendPayload reads back.
 */
#include "hid/HidCableReports.h"

#include <algorithm>

namespace hidcable {

const std::vector<CableKind> &knownCables()
{
    // The table is built once, on first use. cableKind returns pointers into it, and these stay
    // valid for the rest of the run.
    static const std::vector<CableKind> cables = {
        {0x1a86, 0xe008, "CH9325"},
        // The older UT-D04's chip: another maker, the same reports.
        {0x04fa, 0x2490, "HE2325U"},
    };
    return cables;
}

const CableKind *cableKind(std::uint16_t vendorId, std::uint16_t productId)
{
    for (const CableKind &c : knownCables())
        if (c.vendorId == vendorId && c.productId == productId)
            return &c;
    return nullptr;
}

std::vector<std::uint8_t> lineReport(int baud, int dataBits)
{
    // Data bits outside 5..8 are clamped, so the last byte is always 0..3.
    const int bits = std::clamp(dataBits, 5, 8);
    // Example: 2400 baud with 8 bits gives 00 60 09 00 00 03. Only the low 16 bits of the speed
    // are kept.
    return {0x00, static_cast<std::uint8_t>(baud & 0xff), static_cast<std::uint8_t>((baud >> 8) & 0xff), 0x00, 0x00,
            static_cast<std::uint8_t>(bits - 5)};
}

bool appendPayload(std::span<const std::uint8_t> report, std::vector<std::uint8_t> &out)
{
    if (report.empty() || (report[0] & 0xf0) != 0xf0)
        return false;
    const std::size_t count = report[0] & 0x0f;
    // A low nibble above 7, or a count longer than the report, is rejected before anything is
    // appended. F3 followed by three bytes appends those three; F0 appends nothing and still
    // returns true.
    if (count > kMaxPayload || count + 1 > report.size())
        return false;
    out.insert(out.end(), report.begin() + 1, report.begin() + 1 + static_cast<long>(count));
    return true;
}

std::vector<std::vector<std::uint8_t>> reportsFor(std::span<const std::uint8_t> bytes)
{
    std::vector<std::vector<std::uint8_t>> reports;
    // Ten bytes give two reports: F7 with seven bytes, then F3 with three bytes and four zero
    // bytes of padding. Every report is kReportSize long, and empty input gives no reports.
    for (std::size_t at = 0; at < bytes.size(); at += kMaxPayload) {
        const std::size_t n = std::min(kMaxPayload, bytes.size() - at);
        std::vector<std::uint8_t> r(kReportSize, 0);
        r[0] = static_cast<std::uint8_t>(0xf0 | n);
        std::copy_n(bytes.begin() + static_cast<long>(at), n, r.begin() + 1);
        reports.push_back(std::move(r));
    }
    return reports;
}

} // namespace hidcable
