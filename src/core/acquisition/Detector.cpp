#include "acquisition/Detector.h"

#include "protocol/FamilyProtocol.h"
#include "protocol/ProtocolRegistry.h"

#include <algorithm>
#include <string>

namespace {
// The high nibbles of a family-B frame as meters send it: 0x0A, nine bytes
// 0x3?, 0x0D.
constexpr char kStrictTagsB[] = "03333333330";
} // namespace

struct Detector::Listener
{
    const Protocol *protocol = nullptr;
    std::optional<FrameAssembler::Family> family;
    std::unique_ptr<FrameSync> sync;
    std::unique_ptr<FrameAssembler> assembler;
    int needed = kRunForVerdict;
    // The run of frames that counts towards the verdict, and where it lies.
    int run = 0;
    std::uint64_t runBegin = 0;
    std::uint64_t lastEnd = 0;
    // Every strict frame since the reset, and the byte the first ended on.
    std::uint64_t frames = 0;
    std::uint64_t firstEnd = 0;
};

std::vector<const Protocol *> Detector::passiveProtocols()
{
    std::vector<const Protocol *> passive;
    for (const Protocol *p : ProtocolRegistry::instance().protocols())
        if (p->request().empty())
            passive.push_back(p);
    return passive;
}

bool Detector::sameFraming(const LineSettings &a, const LineSettings &b)
{
    return a.baud == b.baud && a.dataBits == b.dataBits && a.parity == b.parity;
}

std::vector<LineSettings> Detector::lineCycle(const std::vector<const Protocol *> &protocols)
{
    std::vector<LineSettings> cycle;
    for (const Protocol *p : protocols)
        for (const LineSettings &line : p->lines())
            if (std::none_of(cycle.begin(), cycle.end(), [&](const LineSettings &c) { return sameFraming(c, line); }))
                cycle.push_back(line);
    return cycle;
}

Detector::Detector(std::vector<const Protocol *> candidates)
    : m_candidates(std::move(candidates))
    , m_cycle(lineCycle(m_candidates))
{
    setAnyLine();
}

Detector::~Detector() = default;

void Detector::setLine(const LineSettings &line)
{
    m_line = line;
    std::vector<const Protocol *> at;
    for (const Protocol *p : m_candidates) {
        const std::vector<LineSettings> lines = p->lines();
        if (std::any_of(lines.begin(), lines.end(), [&](const LineSettings &l) { return sameFraming(l, line); }))
            at.push_back(p);
    }
    listen(at);
}

void Detector::setAnyLine()
{
    m_line.reset();
    listen(m_candidates);
}

LineSettings Detector::nextLine() const
{
    if (m_cycle.empty())
        return m_line.value_or(LineSettings{});
    if (m_line) {
        for (std::size_t i = 0; i < m_cycle.size(); ++i)
            if (sameFraming(m_cycle[i], *m_line))
                return m_cycle[(i + 1) % m_cycle.size()];
    }
    return m_cycle.front();
}

std::vector<const Protocol *> Detector::listening() const
{
    std::vector<const Protocol *> out;
    for (const auto &l : m_listeners)
        out.push_back(l->protocol);
    return out;
}

void Detector::listen(const std::vector<const Protocol *> &protocols)
{
    m_listeners.clear();
    m_longestFrame = 0;
    for (const Protocol *p : protocols) {
        auto l = std::make_unique<Listener>();
        Listener *raw = l.get();
        l->protocol = p;
        m_longestFrame = std::max(m_longestFrame, p->frameSize());
        if (const FamilyProtocol *family = FamilyProtocol::asFamily(p)) {
            // The families' own assemblies, with the strict shapes above in
            // place of the decoders' looser tests.
            l->family = family->family();
            // Bytes with no line are heard by every protocol, and family B's
            // shape is also every ut71x frame's, shifted by a byte: one more
            // frame lets the protocol that tests contents show its run.
            l->needed = kFamilyFramesForVerdict + (m_line ? 0 : 1);
            l->assembler = std::make_unique<FrameAssembler>(family->family());
            if (family->family() == FrameAssembler::Family::A) {
                const std::size_t size = p->frameSize();
                l->assembler->setFrameHook([this, raw, size](const std::string &) { onFrame(*raw, size); });
            } else {
                FrameAssembler *assembler = l->assembler.get();
                // The hook runs before the pending texts are cleared, so the
                // tags are still the frame's own.
                l->assembler->setFrameHook([this, raw, assembler](const std::string &frameHex) {
                    if (frameHex.size() == 11 && assembler->PendingTags() == kStrictTagsB)
                        onFrame(*raw, 11);
                });
            }
        } else {
            l->sync = p->makeFrameSync();
            l->sync->setFrameHook([this, raw](std::span<const std::uint8_t> frame) { onFrame(*raw, frame.size()); });
        }
        m_listeners.push_back(std::move(l));
    }
    m_pending.clear();
    m_verdict = nullptr;
    m_bytes = 0;
    m_frames = 0;
    m_bytesToVerdict = 0;
    m_progressMs.reset();
    m_progressBytes = 0;
}

void Detector::reset()
{
    if (m_line)
        setLine(*m_line);
    else
        setAnyLine();
}

void Detector::clearEvidence()
{
    for (const auto &l : m_listeners) {
        l->run = 0;
        l->frames = 0;
        l->firstEnd = 0;
    }
    m_pending.clear();
    m_verdict = nullptr;
    m_frames = 0;
    m_bytesToVerdict = 0;
    m_progressMs.reset();
}

void Detector::feed(const std::uint8_t *data, std::size_t size, std::int64_t nowMs)
{
    if (size > 0 && !m_progressMs) {
        m_progressMs = nowMs;
        m_progressBytes = m_bytes;
    }
    // Byte by byte: frames that end on the same byte are weighed together,
    // and the count at a verdict is the byte that gave it.
    for (std::size_t i = 0; i < size; ++i) {
        ++m_bytes;
        const std::uint8_t *b = data + i;
        for (const auto &l : m_listeners) {
            if (!l->assembler)
                l->sync->feed(b, 1);
            else if (*l->family == FrameAssembler::Family::A)
                l->assembler->HAldaRData(b, 1);
            else
                l->assembler->HBremlaRData(b, 1);
        }
        if (!m_pending.empty()) {
            settle();
            m_progressMs = nowMs;
            m_progressBytes = m_bytes;
        }
    }
}

void Detector::onFrame(Listener &listener, std::size_t size)
{
    const std::uint64_t length = std::min<std::uint64_t>(size, m_bytes);
    m_pending.push_back(Frame{&listener, m_bytes - length, m_bytes});
}

void Detector::settle()
{
    // Each protocol's own run first.
    for (const Frame &f : m_pending) {
        Listener &l = *f.listener;
        ++m_frames;
        if (l.frames++ == 0)
            l.firstEnd = f.end;
        // A family's strict frames count wherever they lie; other frames
        // only back to back.
        if (l.run > 0 && (l.family || f.begin == l.lastEnd)) {
            ++l.run;
        } else {
            l.run = 1;
            l.runBegin = f.begin;
        }
        l.lastEnd = f.end;
    }
    // Then what each frame contradicts: another protocol's shorter run that
    // it overlaps, unless that protocol's frame ended on the same byte (the
    // same bytes, or one frame the tail of the other). A stray frame never
    // outweighs a run; a longer run of adjoining frames does.
    for (const Frame &f : m_pending) {
        for (const auto &m : m_listeners) {
            if (m.get() == f.listener || m->run == 0 || f.listener->run <= m->run)
                continue;
            // A family's test is of shape only: it never outweighs a run of
            // frames whose contents passed their protocol's test.
            if (f.listener->family && !m->family)
                continue;
            if (!overlaps(f.begin, f.end, *m))
                continue;
            const bool coEnding = std::any_of(m_pending.begin(), m_pending.end(),
                                              [&](const Frame &g) { return g.listener == m.get() && g.end == f.end; });
            if (!coEnding)
                m->run = 0;
        }
    }
    m_pending.clear();
    if (m_verdict)
        return;
    for (const auto &l : m_listeners) {
        if (l->run < l->needed)
            continue;
        // Nor is a protocol named while another holds a run of its own
        // across the same bytes.
        const bool contested = std::any_of(m_listeners.begin(), m_listeners.end(), [&](const auto &m) {
            return m != l && m->run >= 2 && !(m->family && !l->family) && m->lastEnd != l->lastEnd
                   && overlaps(l->runBegin, l->lastEnd, *m);
        });
        if (contested)
            continue;
        m_verdict = l->protocol;
        m_bytesToVerdict = m_bytes;
        return;
    }
}

bool Detector::overlaps(std::uint64_t begin, std::uint64_t end, const Listener &run)
{
    return begin < run.lastEnd && run.runBegin < end;
}

const Protocol *Detector::leaning() const
{
    if (m_verdict)
        return m_verdict;
    const Listener *best = nullptr;
    std::uint64_t bestScore = 0;
    for (const auto &l : m_listeners) {
        const std::uint64_t score = l->family ? l->frames : (l->run >= 2 ? std::uint64_t(l->run) : 0);
        if (score == 0)
            continue;
        if (!best || score > bestScore || (score == bestScore && l->firstEnd < best->firstEnd)) {
            best = l.get();
            bestScore = score;
        }
    }
    return best ? best->protocol : nullptr;
}

bool Detector::hopeless(std::int64_t nowMs) const
{
    return !m_verdict && m_progressMs && nowMs - *m_progressMs >= kTrialMs
           && m_bytes - m_progressBytes >= 2 * m_longestFrame;
}
