target_sources(dmmcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MeterDecoder.h
  ${CMAKE_CURRENT_LIST_DIR}/HexNibble.h
  ${CMAKE_CURRENT_LIST_DIR}/MeterDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MeterDecoderAlda.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MeterDecoderBremla.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnitText.h
  ${CMAKE_CURRENT_LIST_DIR}/UnitText.cpp)
