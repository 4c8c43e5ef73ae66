dmm_add_test(chart_test
  ${CMAKE_CURRENT_LIST_DIR}/ChartPagerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrendChartTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrendChartLookTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChartInWindowTest.cpp)
# Not a test: writes the pictures of the chart for a person to look at.
add_executable(chart_screenshots ${CMAKE_CURRENT_LIST_DIR}/chart_screenshots.cpp)
target_link_libraries(chart_screenshots PRIVATE dmmapp dmmtestsupport)
