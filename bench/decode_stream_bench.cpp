// What `dmmlink --decode` costs on a large capture, the decoding apart from
// the writing of its lines. bench/decode_json.sh runs it beside the program.
//
//   decode-stream-bench write CAPTURE a|b MEGABYTES
//       writes a captured-like stream: the demonstration over and over, with
//       the odd lost or flipped byte a real line shows (one in a thousand)
//   decode-stream-bench measure CAPTURE a|b
//       reads the capture through the headless decoder's session three times:
//       decoding alone (a listener that only counts the frames), then the
//       JSON lines and the text lines written to /dev/null, and prints the
//       process CPU time of each

#include "acquisition/DecodeStream.h"

#include "CapturedStream.h"
#include "ProbeSupport.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

using Family = MeterSession::Family;

int writeCapture(const char *path, Family family, long megabytes)
{
    std::FILE *out = std::fopen(path, "wb");
    if (!out) {
        std::perror(path);
        return 1;
    }
    const long long size = megabytes * 1000LL * 1000LL;
    long long written = 0;
    CapturedStream stream(family);
    std::vector<std::uint8_t> chunk;
    while (written < size) {
        chunk.clear();
        stream.appendRound(chunk);
        const auto n = static_cast<long long>(std::min<std::size_t>(chunk.size(), static_cast<std::size_t>(size - written)));
        if (std::fwrite(chunk.data(), 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n)) {
            std::perror(path);
            std::fclose(out);
            return 1;
        }
        written += n;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

struct Run
{
    std::uint64_t frames = 0;
    double cpu = 0, wall = 0;
};

template<typename Body>
Run measure(Body body)
{
    const double cpu0 = cpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    Run run;
    run.frames = body();
    run.cpu = cpuSeconds() - cpu0;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    return run;
}

void report(const char *what, const Run &run)
{
    std::printf("%-26s %llu frames, %.2f s CPU (%.2f s wall): %.2f M frames/s of CPU, %.0f ns a frame\n", what,
                static_cast<unsigned long long>(run.frames), run.cpu, run.wall, run.frames / run.cpu / 1e6,
                run.cpu / static_cast<double>(run.frames) * 1e9);
    std::fflush(stdout);
}

int measureCapture(const QString &path, Family family)
{
    // Decoding alone: the session, its frame handler, assembly, decoder and
    // tail into the headless decoder's trace, and a listener per frame.
    const Run decoding = measure([&]() -> std::uint64_t {
        DisplayTrace trace;
        MeterSession session(trace);
        session.setFamily(family);
        std::uint64_t frames = 0;
        QObject::connect(&session, &MeterSession::frameDecoded, [&frames] { ++frames; });
        QString error;
        if (!session.openSource(path, &error)) {
            std::fprintf(stderr, "decode-stream-bench: %s\n", qPrintable(error));
            std::exit(1);
        }
        session.runSource();
        return frames;
    });
    report("decoding alone:", decoding);

    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    Run lines[2];
    const DecodeStream::Format formats[2] = {DecodeStream::Format::Json, DecodeStream::Format::Text};
    for (int i = 0; i < 2; ++i) {
        lines[i] = measure([&]() -> std::uint64_t {
            DecodeStream stream(formats[i], devNull);
            stream.session().setFamily(family);
            QString error;
            if (!stream.run(path, &error)) {
                std::fprintf(stderr, "decode-stream-bench: %s\n", qPrintable(error));
                std::exit(1);
            }
            return stream.linesWritten();
        });
        report(i == 0 ? "JSON lines to /dev/null:" : "text lines to /dev/null:", lines[i]);
        std::printf("%-26s %.0f ns a frame for its line, written\n", "", (lines[i].cpu - decoding.cpu) / static_cast<double>(lines[i].frames) * 1e9);
    }
    ::close(devNull);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc >= 4) {
        const Family family = argv[3][0] == 'b' || argv[3][0] == 'B' ? Family::B : Family::A;
        if (std::strcmp(argv[1], "write") == 0 && argc == 5)
            return writeCapture(argv[2], family, std::atol(argv[4]));
        if (std::strcmp(argv[1], "measure") == 0 && argc == 4)
            return measureCapture(QString::fromLocal8Bit(argv[2]), family);
    }
    std::fprintf(stderr, "usage: decode-stream-bench write CAPTURE a|b MEGABYTES\n"
                         "       decode-stream-bench measure CAPTURE a|b\n");
    return 2;
}
