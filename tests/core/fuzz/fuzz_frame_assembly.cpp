// Feeds arbitrary bytes, cut into deliveries at arbitrary points, to both
// frame handlers, and checks them against a literal, unbounded model of the
// frame rules: the same frames must pass, the pending texts must stay within
// their caps, and how the bytes were cut must not matter.
//
// Every frame that passes goes through onFrame() into the family's decoder and
// its tail, whose calls and state are checked frame by frame; how the bytes
// were cut must not change what the decoder ends up showing either.

#include "DecoderChecks.h"

#include "acquisition/MeterSession.h"
#include "protocol/MeterDecoder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Family = FrameAssembler::Family;

// Stops the run with the line that failed, so a crash report names the rule.
#define check(condition) \
    do { \
        if (!(condition)) { \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition); \
            std::abort(); \
        } \
    } while (false)

// Where a decoder would take each frame that passed.
void onFrame(Family family, const std::string &frameHex)
{
    check(family == Family::A ? frameHex.size() == 14 : (frameHex.size() >= 11 && frameHex[0] == 'A' && frameHex[10] == 'D'));
}

// The frame rules written out literally, with texts that grow without bound.
struct Model
{
    Family family;
    std::string pendingHex, pendingTags;
    std::vector<std::string> frames;

    void feed(const std::uint8_t *data, std::size_t size)
    {
        static const char hex[] = "0123456789ABCDEF";
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint8_t b = data[i];
            pendingHex += hex[b & 0x0F];
            pendingTags += hex[b >> 4];
            const bool end = family == Family::A ? (b >> 4) == 0x0E : b == 0x0D;
            if (!end)
                continue;
            const std::string frameHex = pendingHex;
            bool valid;
            if (family == Family::A) {
                valid = pendingTags == "123456789ABCDE";
            } else {
                const std::string first = frameHex.substr(0, 1);
                const std::string eleventh = frameHex.size() >= 11 ? frameHex.substr(10, 1) : std::string();
                valid = first + eleventh == "AD";
            }
            // An over-long family-B frame can pass (its eleventh byte decides);
            // the assembler hands it over cut at its cap, where the decoders
            // read the first eleven characters only.
            if (valid)
                frames.push_back(frameHex.substr(0, FrameAssembler::kMaxPendingB));
            pendingHex.clear();
            pendingTags.clear();
        }
    }
};

struct Run
{
    std::vector<std::string> frames;
    decoder_checks::CheckingHooks hooks;
    MeterSession session{hooks};
    const FrameAssembler &assembler = session.assembler();
    MeterDecoder &decoder = *session.decoder();

    explicit Run(Family family)
    {
        session.setFamily(family);
        QObject::connect(&session, &MeterSession::frameDecoded, [this, family] {
            const std::string &frameHex = assembler.FrameHex();
            frames.push_back(frameHex);
            onFrame(family, frameHex);
            decoder_checks::checkFrame(decoder, hooks);
            hooks.calls.clear();
        });
    }

    void checkBounds() const
    {
        const std::size_t cap = FrameAssembler::kMaxPendingB;
        check(assembler.PendingHex().size() <= cap);
        check(assembler.PendingTags().size() == assembler.PendingHex().size());
        check(assembler.FrameHex().size() <= cap);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    // The first bytes choose the cuts; the rest is the line.
    std::vector<std::size_t> cuts(provider.ConsumeIntegralInRange<int>(1, 8));
    for (std::size_t &c : cuts)
        c = provider.ConsumeIntegralInRange<std::size_t>(1, 40);
    const std::vector<std::uint8_t> stream = provider.ConsumeRemainingBytes<std::uint8_t>();

    for (Family family : {Family::A, Family::B}) {
        Model model{family, {}, {}, {}};
        model.feed(stream.data(), stream.size());

        Run whole(family);
        whole.session.receive(stream.data(), stream.size());
        whole.checkBounds();

        Run split(family);
        std::size_t pos = 0;
        for (std::size_t i = 0; pos < stream.size(); ++i) {
            const std::size_t n = std::min(cuts[i % cuts.size()], stream.size() - pos);
            // Each delivery in a buffer of its own, so a handler that kept a
            // pointer into an earlier one would be caught by the sanitizer.
            const std::vector<std::uint8_t> delivery(stream.begin() + pos, stream.begin() + pos + n);
            if (family == Family::A)
                split.session.HAldaRData(nullptr, delivery.data(), int(delivery.size()));
            else
                split.session.HBremlaRData(nullptr, delivery.data(), int(delivery.size()));
            split.checkBounds();
            pos += n;
        }

        check(whole.frames == model.frames);
        check(split.frames == model.frames);
        check(split.assembler.PendingHex() == whole.assembler.PendingHex());
        check(split.assembler.FrameHex() == whole.assembler.FrameHex());
        check(split.decoder.lcd() == whole.decoder.lcd());
        check(split.decoder.reading().ReadingValueText == whole.decoder.reading().ReadingValueText);
        check(split.decoder.reading().ReadingUnitText == whole.decoder.reading().ReadingUnitText);
        check(split.decoder.MaxText() == whole.decoder.MaxText() && split.decoder.MinText() == whole.decoder.MinText());
        check(split.decoder.traceLines() == whole.decoder.traceLines());
        // While nothing was capped the pending text is the model's exactly.
        if (model.pendingHex.size() <= FrameAssembler::kMaxPendingA)
            check(whole.assembler.PendingHex() == model.pendingHex);
    }
    return 0;
}
