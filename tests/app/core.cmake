dmm_add_test(core_test core_test.cpp)
dmm_add_test(bar_test bar_test.cpp)
