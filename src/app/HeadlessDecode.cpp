#include "HeadlessDecode.h"

#include "acquisition/ByteSource.h"
#include "acquisition/FrameAssembler.h"
#include "display/MeterDecoder.h"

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
    const TSerialDriver::TComPortBaudRate speed = selection.speed19200 ? TSerialDriver::br19200
                                                                      : TSerialDriver::br2400;

    // Headless there is no window to show anything: the hooks stay silent and
    // the decoded reading is printed once the frame's tail has run.
    TailHooks hooks;
    MeterDecoder decoder(hooks);
    decoder.state().IFPardo = options.model.isChecked(ModelBox::IFPardo);
    decoder.state().IFRendo = options.model.isChecked(ModelBox::IFRendo);

    const bool familyA = options.decodeFamily != 'B';
    FrameAssembler assembler(familyA ? FrameAssembler::Family::A : FrameAssembler::Family::B);
    std::string line;
    assembler.setFrameHook([&](const std::string &frameHex) {
        if (familyA)
            decoder.LcdDisplayAlda(frameHex);
        else
            decoder.LcdDisplayBremla(frameHex);
        line = decodeLine(decoder.reading(), decoder.lastFrame().hasReadingNumber);
        line += '\n';
        // Flushed per line so a reader of a live port sees each reading at once.
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    });

    ByteSource source;
    if (!source.open(options.decodeSource, speed)) {
        std::fprintf(stderr, "dmmlink: %s\n", source.errorString().toLocal8Bit().constData());
        return 1;
    }
    source.setChunkHandler([&assembler](const std::uint8_t *data, int size) {
        if (size > 0)
            assembler.feed(data, static_cast<std::size_t>(size));
    });
    // Queued, so an end reported while starting still ends the loop below.
    QObject::connect(&source, &ByteSource::finished, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    source.start();
    QCoreApplication::exec();
    // A read error ends the run like the end of a file; say why on the way out.
    if (!source.errorString().isEmpty())
        std::fprintf(stderr, "dmmlink: %s\n", source.errorString().toLocal8Bit().constData());
    source.close();
    return 0;
}
