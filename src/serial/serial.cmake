target_sources(dmmcore PRIVATE
  TSerialDriver.h TSerialDriver.cpp
  PortChoices.h PortChoices.cpp
  SerialDeviceScan.h SerialDeviceScan.cpp)
