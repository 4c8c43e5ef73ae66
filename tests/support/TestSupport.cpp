#include "TestSupport.h"

RecordingMessageSink::RecordingMessageSink()
{
    setMessageSink(this);
}

RecordingMessageSink::~RecordingMessageSink()
{
    setMessageSink(nullptr);
}
