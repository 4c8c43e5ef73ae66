dmm_add_bench(log_bench ${CMAKE_CURRENT_LIST_DIR}/log_bench.cpp)
add_executable(log-crash-writer ${CMAKE_CURRENT_LIST_DIR}/log_crash_writer.cpp)
target_link_libraries(log-crash-writer PRIVATE dmmcore)
