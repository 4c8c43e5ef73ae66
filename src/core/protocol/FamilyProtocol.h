#pragma once

#include "protocol/FrameAssembler.h"
#include "protocol/Protocol.h"

// The program's first two protocols, families A and B, behind the same
// interface as every other. Their assembly is FrameAssembler's, and what it
// hands over is the text of the frame's low nibbles (FrameHex), which is
// what their decoders read; valid() and decode() take that text too. Their
// panel is drawn by MeterDecoder's own decoder of the family, pixel for pixel.
class FamilyProtocol : public Protocol
{
public:
    using Family = FrameAssembler::Family;

    explicit FamilyProtocol(Family family);

    // The registered instance of a family.
    static const FamilyProtocol &of(Family family);
    // The family of `protocol`, when it is one of the two.
    static const FamilyProtocol *asFamily(const Protocol *protocol);

    Family family() const { return m_family; }

    std::string_view id() const override;
    std::vector<LineSettings> lines() const override;
    std::size_t frameSize() const override;
    std::unique_ptr<FrameSync> makeFrameSync() const override;
    bool valid(std::span<const std::uint8_t> frameHex) const override;
    bool decode(std::span<const std::uint8_t> frameHex, MeterReading &reading) const override;
    void show(std::span<const std::uint8_t> frameHex, MeterDecoder &decoder) const override;

private:
    Family m_family;
};

// FrameAssembler as a FrameSync: the window's and the tests' named handlers
// (HAldaRData, HBremlaRData) reach the assembler itself.
class FamilyFrameSync : public FrameSync
{
public:
    explicit FamilyFrameSync(FrameAssembler::Family family);

    FrameAssembler &assembler() { return m_assembler; }
    void feed(const std::uint8_t *data, std::size_t size) override { m_assembler.feed(data, size); }
    void reset() override;
    std::size_t bytesToFrameEnd() const override { return m_assembler.bytesToFrameEnd(); }
    std::uint64_t bytesDiscarded() const override { return m_assembler.bytesDiscarded(); }

private:
    void connectHook();
    FrameAssembler m_assembler;
};
