#include "HeadlessDecode.h"

#include "acquisition/DecodeStream.h"
#include "app/ModelVariant.h"

#include <cstdio>

void configureDecodeSession(MeterSession &session, const Options &options)
{
    const ModelVariant::Selection selection = options.model.select();
    // Auto never gets here (the command line refuses it for now); once the
    // session can detect the family it is handed on from this one place.
    session.setFamily(options.decodeFamily == Options::DecodeFamily::B ? MeterSession::Family::B
                                                                         : MeterSession::Family::A);
    session.setLineSpeed19200(selection.speed19200);
    session.setModelFlags(options.model.isChecked(ModelBox::IFRendo), options.model.isChecked(ModelBox::IFPardo));
    session.setLimits(options.decodeLimits);
}

int runDecode(const Options &options)
{
    DecodeStream stream(options.decodeJson ? DecodeStream::Format::Json : DecodeStream::Format::Text);
    configureDecodeSession(stream.session(), options);
    QString error;
    if (!stream.run(options.decodeSource, &error)) {
        std::fprintf(stderr, "dmmlink: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
