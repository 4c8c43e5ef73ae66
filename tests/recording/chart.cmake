dmm_add_test(chart_test
  ${CMAKE_CURRENT_LIST_DIR}/ChartPagerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrendChartTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrendChartLookTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChartInWindowTest.cpp)
