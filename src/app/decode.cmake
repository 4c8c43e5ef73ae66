target_sources(dmmcore PRIVATE HeadlessDecode.h HeadlessDecode.cpp)
