dmm_add_bench(log_bench ${CMAKE_CURRENT_LIST_DIR}/log_bench.cpp)
