target_sources(dmmcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ReadingValue.h
  ${CMAKE_CURRENT_LIST_DIR}/ReadingValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatisticsFigures.h
  ${CMAKE_CURRENT_LIST_DIR}/StatisticsFigures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MeasurementStatistics.h
  ${CMAKE_CURRENT_LIST_DIR}/MeasurementStatistics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatisticsTable.h
  ${CMAKE_CURRENT_LIST_DIR}/StatisticsTable.cpp)
target_sources(dmmgui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/StatisticsWindow.h
  ${CMAKE_CURRENT_LIST_DIR}/StatisticsWindow.cpp)
