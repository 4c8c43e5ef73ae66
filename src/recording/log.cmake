target_sources(dmmcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MeasurementLog.h
  ${CMAKE_CURRENT_LIST_DIR}/MeasurementLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogTableModel.h
  ${CMAKE_CURRENT_LIST_DIR}/LogTableModel.cpp)
target_sources(dmmgui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DigitKeyFilter.h
  ${CMAKE_CURRENT_LIST_DIR}/DigitKeyFilter.cpp)
