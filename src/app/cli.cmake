target_sources(dmmcore PRIVATE CommandLine.h CommandLine.cpp OptionRules.h OptionRules.cpp)
