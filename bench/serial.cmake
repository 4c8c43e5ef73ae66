dmm_add_bench(frame_assembly_bench frame_assembly_bench.cpp)

# A headless stand-in for the window's idle load: the driver polling a port
# into the frame assembly, nothing drawn. bench/idle_cpu.sh runs it.
add_executable(serial-idle-probe serial_idle_probe.cpp)
target_link_libraries(serial-idle-probe PRIVATE dmmcore)
