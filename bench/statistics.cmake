dmm_add_bench(statistics_bench ${CMAKE_CURRENT_LIST_DIR}/statistics_bench.cpp)
# The window while the whole-log figures of ten million rows are rebuilt;
# bench/statistics_rebuild.sh runs it.
add_executable(statistics-rebuild-probe ${CMAKE_CURRENT_LIST_DIR}/statistics_rebuild_probe.cpp)
target_link_libraries(statistics-rebuild-probe PRIVATE dmmapp SQLite::SQLite3)
