// Arbitrary bytes through the frame assembly of either family into the
// decoders and their tail, plus arbitrary frame texts straight into the
// decoders. Beyond the sanitizers' checks, every state the decoders keep must
// stay within what a display can hold, and every frame must reach its tail in
// the order the window relies on.

#include "DecoderChecks.h"

#include "acquisition/MeterSession.h"
#include "protocol/MeterDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace decoder_checks;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::uint8_t mode = data[0];
    const std::uint8_t flags = data[1];
    const std::uint8_t chunk = static_cast<std::uint8_t>(data[2] % 24 + 1);
    data += 3;
    size -= 3;

    CheckingHooks hooks;
    hooks.calls.reserve(32);
    MeterSession session(hooks);
    MeterDecoder &decoder = *session.decoder();
    ReadingState &state = decoder.state();
    state.IFPardo = flags & 0x01;
    state.IFRendo = flags & 0x02;
    state.BtFill = flags & 0x04;
    state.FollowLastPage = flags & 0x08;
    state.SetMaxB = flags & 0x10;
    state.SetMinB = flags & 0x20;
    state.UpperLimit = (flags & 0x40) ? 3000.0f : 4002.0f;
    state.LowerLimit = (flags & 0x80) ? -3000.0f : -4002.0f;

    const bool familyA = mode & 0x01;
    if (mode & 0x02) {
        // Frame texts straight into the decoder: any characters, any length,
        // split at newlines.
        std::string text;
        auto decode = [&] {
            hooks.calls.clear();
            const std::size_t traceBefore = decoder.traceSize();
            if (familyA)
                decoder.LcdDisplayAlda(text);
            else
                decoder.LcdDisplayBremla(text);
            if (!hooks.calls.empty())
                checkFrame(decoder, hooks);
            else
                FUZZ_CHECK(decoder.traceSize() == traceBefore);
            text.clear();
        };
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == '\n')
                decode();
            else
                text.push_back(static_cast<char>(data[i]));
        }
        decode();
        return 0;
    }

    session.setFamily(familyA ? FrameAssembler::Family::A : FrameAssembler::Family::B);
    QObject::connect(&session, &MeterSession::frameDecoded, [&] {
        const std::string &frameHex = session.assembler().FrameHex();
        if (familyA)
            FUZZ_CHECK(frameHex.size() == 14);
        else
            FUZZ_CHECK(frameHex.size() >= 11 && frameHex[0] == 'A' && frameHex[10] == 'D');
        checkFrame(decoder, hooks);
        hooks.calls.clear();
    });
    // Deliveries of a fixed odd size, so frames split at every place.
    for (std::size_t at = 0; at < size; at += chunk) {
        const std::size_t n = size - at < chunk ? size - at : chunk;
        session.receive(data + at, n);
        FUZZ_CHECK(session.assembler().PendingHex().size() <= FrameAssembler::kMaxPendingB);
    }
    return 0;
}
