# The link around the session: its state, figures and diagnosis, family and
# speed detection, capture and replay, and the UART model meter-sim uses.
target_sources(dmmcore PRIVATE LinkClock.h LinkClock.cpp LinkHealth.h LinkHealth.cpp
  FamilyDetector.h FamilyDetector.cpp ReplaySource.h ReplaySource.cpp
  CaptureWriter.h CaptureWriter.cpp MismatchedLine.h MismatchedLine.cpp)
