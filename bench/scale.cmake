# Has its own main: the scale is a widget and needs a QApplication.
add_executable(scale_bench ${CMAKE_CURRENT_LIST_DIR}/scale_bench.cpp)
target_link_libraries(scale_bench PRIVATE dmmgui benchmark::benchmark)
