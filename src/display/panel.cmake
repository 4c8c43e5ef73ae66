target_sources(dmmgui PRIVATE LcdGlyphs.h LcdGlyphs.cpp LcdPanel.h LcdPanel.cpp)
