/*
 * Runs the command line's headless modes: --decode feeds a source through a DecodeStream whose
 * MeterSession is configured from Options, and --list-models prints the registry's model table.
 * decodeProtocol looks up Options::decodeProtocol in the registry. decodeLine and
 * configureDecodeSession both go through it, so a protocol id the registry does not know is
 * handled like a family or auto choice. runDecode configures the session before it runs the
 * stream, reports what detection finds on standard error through the session's signals, and turns
 * each failure into exit status 1.
 */
#include "app/HeadlessDecode.h"

#include "acquisition/DecodeStream.h"
#include "acquisition/LinkHealth.h"
#include "acquisition/ModelVariant.h"
#include "protocol/FamilyProtocol.h"
#include "protocol/ProtocolRegistry.h"
#include "serial/TSerialDriver.h"

#include <algorithm>
#include <cstdio>

namespace {

// Null when no protocol was named or the registry has no protocol of that id; the string_view
// points into the UTF-8 array, which lives for the whole call.
const Protocol *decodeProtocol(const Options &options)
{
    if (options.decodeProtocol.isEmpty())
        return nullptr;
    const QByteArray id = options.decodeProtocol.toUtf8();
    return ProtocolRegistry::instance().protocol(std::string_view(id.constData(), static_cast<std::size_t>(id.size())));
}

} // namespace

std::optional<LineSettings> decodeLine(const Options &options)
{
    const Protocol *protocol = decodeProtocol(options);
    if (!protocol)
        return std::nullopt;
    const ProtocolRegistry &registry = ProtocolRegistry::instance();
    const QByteArray id = options.meterModel.toUtf8();
    // The chosen model's own line wins only when the model uses this very protocol. A model of
    // another protocol, or an unknown id, falls through to the protocol's first line, and a
    // protocol that lists no lines yields none.
    const MeterModel *model = id.isEmpty() ? nullptr : registry.model(std::string_view(id.constData(), static_cast<std::size_t>(id.size())));
    if (model && model->protocol == protocol->id())
        return registry.line(*model);
    const std::vector<LineSettings> lines = protocol->lines();
    if (lines.empty())
        return std::nullopt;
    return lines.front();
}

void configureDecodeSession(MeterSession &session, const Options &options)
{
    const ModelVariant::Selection selection = options.model.select();
    // Set on every path, before the branch, so a session given another protocol still holds a
    // definite family.
    session.setFamily(options.decodeFamily == 'B' ? MeterSession::Family::B : MeterSession::Family::A);
    if (const Protocol *protocol = decodeProtocol(options)) {
        session.setProtocol(*protocol);
        // Another protocol ignores the model boxes: both variant flags go off, and the device
        // speed comes from decodeLine's baud, not from the 19200 box. Auto detection is never
        // turned on on this path.
        session.setModelFlags(false, false);
        session.setLimits(options.decodeLimits);
        if (const auto line = decodeLine(options))
            session.COMM2()->setComPortSpeed(TSerialDriver::baudRateFor(static_cast<std::uint32_t>(line->baud)));
        return;
    }
    // auto: the session holds the bytes until it knows the family, then
    // decodes them from the first, as the explicit family would.
    session.setAutoDetect(options.decodeAuto);
    session.setLineSpeed19200(selection.speed19200);
    session.setModelFlags(options.model.isChecked(ModelBox::IFRendo), options.model.isChecked(ModelBox::IFPardo));
    session.setLimits(options.decodeLimits);
}

int runDecode(const Options &options)
{
    DecodeStream stream(options.decodeJson ? DecodeStream::Format::Json : DecodeStream::Format::Text);
    MeterSession &session = stream.session();
    configureDecodeSession(session, options);
    // Called after the configuration, so a device source is read at the chosen protocol's line;
    // for a family or auto no line is set.
    if (const auto line = decodeLine(options))
        stream.setLine(*line);
    // What auto found goes to standard error, beside the readings.
    QObject::connect(&session, &MeterSession::familyDetected, [](MeterSession::Family family, bool speed19200) {
        const QString model = LinkHealth::modelFor(family, speed19200);
        // Example: family B found at 2400 bit/s prints "family b at 2400 bit/s", followed by "
        // (--model X)" when LinkHealth names a model for that pair.
        std::fprintf(stderr, "dmmlink: family %c at %d bit/s%s\n", family == MeterSession::Family::A ? 'a' : 'b',
                     speed19200 ? 19200 : 2400,
                     model.isEmpty() ? "" : qPrintable(QStringLiteral(" (--model %1)").arg(model)));
    });
    QObject::connect(&session, &MeterSession::protocolDetected, [](const Protocol &protocol, const LineSettings &line) {
        if (FamilyProtocol::asFamily(&protocol))
            return; // said above, as it always was
        std::string model;
        // The first registry model that uses the detected protocol is the one suggested; with
        // none, no --model hint is printed.
        for (const MeterModel &m : ProtocolRegistry::instance().models()) {
            if (m.protocol == protocol.id()) {
                model = std::string(m.id);
                break;
            }
        }
        // Bytes from a file have no line of their own: the meter's usual one.
        const std::vector<LineSettings> lines = protocol.lines();
        // Example: if the line was detected at a speed the protocol does not list, the protocol's
        // first line is shown. A protocol with no lines shows the detected line as it is.
        const LineSettings shown =
            lines.empty() || std::find(lines.begin(), lines.end(), line) != lines.end() ? line : lines.front();
        std::fprintf(stderr, "dmmlink: protocol %.*s at %s%s\n", int(protocol.id().size()), protocol.id().data(),
                     shown.text().c_str(), model.empty() ? "" : (" (--model " + model + ")").c_str());
    });
    QString error;
    if (!stream.run(options.decodeSource, &error)) {
        std::fprintf(stderr, "dmmlink: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // Nothing to show for the run is a failure, as a source that cannot be
    // read is: a script sees it in the status.
    if (options.decodeAuto && !session.detectedProtocol()) {
        // Only auto is checked here: an explicit family or protocol that decodes nothing still
        // ends with status 0.
        std::fprintf(stderr, "dmmlink: no frames of any meter protocol found\n");
        return 1;
    }
    return 0;
}

int runListModels()
{
    std::string text;
    for (const std::string &line : ProtocolRegistry::instance().modelListLines()) {
        text += line;
        text += '\n';
    }
    // The whole table is built first and written in one call. A short write and a failed flush
    // both count as failure, so a closed pipe shows in the exit status.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "dmmlink: cannot write standard output\n");
        return 1;
    }
    return 0;
}
