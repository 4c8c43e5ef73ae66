# CPU per frame through every meter protocol's assembly and decoder.
add_executable(protocols_bench ${CMAKE_CURRENT_LIST_DIR}/protocols_bench.cpp)
target_link_libraries(protocols_bench PRIVATE dmmcore benchmark::benchmark benchmark::benchmark_main)
