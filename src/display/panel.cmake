target_sources(dmmcore PRIVATE LcdGlyphs.h LcdGlyphs.cpp LcdPanel.h LcdPanel.cpp
  RefreshThrottle.h RefreshThrottle.cpp)
