dmm_add_test(log_test
  ${CMAKE_CURRENT_LIST_DIR}/MeasurementLogTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogTableModelTest.cpp)
