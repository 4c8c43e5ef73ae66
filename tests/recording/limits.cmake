dmm_add_test(limits_test ${CMAKE_CURRENT_LIST_DIR}/limits_test.cpp)
