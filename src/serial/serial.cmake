target_sources(dmmcore PRIVATE TSerialDriver.h TSerialDriver.cpp)
