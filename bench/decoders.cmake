dmm_add_bench(decoders_bench ${CMAKE_CURRENT_LIST_DIR}/decoders_bench.cpp)
