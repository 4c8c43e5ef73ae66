dmm_add_test(resize_rules_test resize_rules_test.cpp)
dmm_add_test(window_test window_test.cpp)
