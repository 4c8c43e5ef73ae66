target_sources(dmmcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ChartData.h
  ${CMAKE_CURRENT_LIST_DIR}/ChartData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChartPageView.h
  ${CMAKE_CURRENT_LIST_DIR}/ChartPageView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChartPager.h
  ${CMAKE_CURRENT_LIST_DIR}/ChartPager.cpp)
target_sources(dmmgui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ChartPlot.h
  ${CMAKE_CURRENT_LIST_DIR}/ChartPlot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrendChart.h
  ${CMAKE_CURRENT_LIST_DIR}/TrendChart.cpp)
