#pragma once

// The components the window owns, for the files that build and wire them.
// Components that have not landed yet get empty stand-ins so the window can
// be built and laid out without them.
#include "acquisition/FrameAssembler.h"

#if __has_include("serial/TSerialDriver.h")
#define DMM_HAVE_DRIVER 1
#include "serial/TSerialDriver.h"
#else
#include <QObject>
class TSerialDriver : public QObject {};
#endif

#if __has_include("display/MeterDecoder.h")
#define DMM_HAVE_DECODER 1
#include "display/MeterDecoder.h"
#else
class MeterDecoder {};
#endif

#if __has_include("recording/MeasurementLog.h")
#define DMM_HAVE_LOG 1
#include "recording/DigitKeyFilter.h"
#include "recording/LogTableModel.h"
#include "recording/MeasurementLog.h"
#include "store/LogTable.h"
#else
#include <QObject>
class MeasurementLog : public QObject {};
class LogTableModel : public QObject {};
#endif
