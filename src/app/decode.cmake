target_sources(dmmapp PRIVATE HeadlessDecode.h HeadlessDecode.cpp)
