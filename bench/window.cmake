# The real main window under a live stream; bench/window_cpu.sh runs it.
add_executable(window-load-probe window_load_probe.cpp)
target_link_libraries(window-load-probe PRIVATE dmmcore)
