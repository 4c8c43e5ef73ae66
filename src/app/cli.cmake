target_sources(dmmapp PRIVATE CommandLine.h CommandLine.cpp)
