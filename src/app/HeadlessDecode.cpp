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
    session.setLineSpeed19200(selection.speed19200);
    session.setModelFlags(options.model.isChecked(ModelBox::IFRendo), options.model.isChecked(ModelBox::IFPardo));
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
    session.closeSource();
    return 0;
}
