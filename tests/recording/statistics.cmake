dmm_add_test(statistics_test
  ${CMAKE_CURRENT_LIST_DIR}/StatisticsTestSupport.h
  ${CMAKE_CURRENT_LIST_DIR}/StatisticsFiguresTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MeasurementStatisticsTest.cpp)
target_include_directories(statistics_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
