# The real main window under a live stream; bench/window_cpu.sh runs it.
add_executable(window-load-probe window_load_probe.cpp)
target_link_libraries(window-load-probe PRIVATE dmmapp)

# Fixed work on a timer: how fast the machine was, second by second.
add_executable(cpu-reference cpu_reference.cpp)
