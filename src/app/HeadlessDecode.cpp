#include "HeadlessDecode.h"

#include "acquisition/MeterSession.h"
#include "app/ModelVariant.h"

#include <QCoreApplication>
#include <QObject>

#include <cstdio>

std::string decodeLine(const CurrentReading &reading, bool hasReadingNumber)
{
    std::string line;
    line.reserve(48);
    line += reading.ReadingValueText;
    line += '\t';
    line += reading.ReadingModeText;
    line += '\t';
    line += reading.ReadingUnitText;
    line += '\t';
    line += reading.ReadingAutoText;
    line += '\t';
    // Readings are whole display counts (overloads 4001 and -4001).
    if (hasReadingNumber)
        line += std::to_string(static_cast<long>(reading.ReadingNumber));
    return line;
}

int runDecode(const Options &options)
{
    const ModelVariant::Selection selection = options.model.select();

    // Headless there is no window to show anything: nobody listens to the
    // tail, and the decoded reading is printed once the frame's tail has run.
    MeterSession session;
    session.setFamily(options.decodeFamily == 'B' ? MeterSession::Family::B : MeterSession::Family::A);
    // auto: the session holds the bytes until it knows the family, then
    // decodes them from the first, as the explicit family would.
    session.setAutoDetect(options.decodeAuto);
    session.setLineSpeed19200(selection.speed19200);
    session.setModelFlags(options.model.isChecked(ModelBox::IFRendo), options.model.isChecked(ModelBox::IFPardo));
    // What auto found goes to standard error, beside the readings.
    QObject::connect(&session, &MeterSession::familyDetected, [](MeterSession::Family family, bool speed19200) {
        const QString model = LinkHealth::modelFor(family, speed19200);
        std::fprintf(stderr, "dmmlink: family %c at %d bit/s%s\n", family == MeterSession::Family::A ? 'a' : 'b',
                     speed19200 ? 19200 : 2400,
                     model.isEmpty() ? "" : qPrintable(QStringLiteral(" (--model %1)").arg(model)));
    });
    std::string line;
    QObject::connect(&session, &MeterSession::frameDecoded, [&] {
        const MeterDecoder &decoded = session.decoded();
        line = decodeLine(decoded.reading(), decoded.lastFrame().hasReadingNumber);
        line += '\n';
        // Flushed per line so a reader of a live port sees each reading at once.
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    });

    QString error;
    if (!session.openSource(options.decodeSource, &error)) {
        std::fprintf(stderr, "dmmlink: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // Queued, so an end reported while starting still ends the loop below.
    QObject::connect(&session, &MeterSession::sourceFinished, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    session.startSource();
    QCoreApplication::exec();
    // A read error ends the run like the end of a file; say why on the way out.
    if (!session.sourceError().isEmpty())
        std::fprintf(stderr, "dmmlink: %s\n", session.sourceError().toLocal8Bit().constData());
    if (options.decodeAuto && !session.detectedFamily())
        std::fprintf(stderr, "dmmlink: no frames of family a or b found\n");
    session.closeSource();
    return 0;
}
