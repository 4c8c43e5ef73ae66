target_sources(dmmcore PRIVATE FrameEncoder.h FrameEncoder.cpp ByteSource.h ByteSource.cpp
  DemoSequence.h DemoSequence.cpp PacedLine.h PacedLine.cpp)
