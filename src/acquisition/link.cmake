# The link around the session: family and speed detection, and the UART
# model meter-sim uses.
target_sources(dmmcore PRIVATE FamilyDetector.h FamilyDetector.cpp MismatchedLine.h MismatchedLine.cpp)
