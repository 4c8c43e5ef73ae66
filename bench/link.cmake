# The link: a session that keeps a device open, for bench/link_bench.sh
# (reconnect times, CPU while waiting), and family detection over meter-sim's
# streams and over random noise.
add_executable(link-probe link_probe.cpp)
target_link_libraries(link-probe PRIVATE dmmcore)
add_executable(detection-bench detection_bench.cpp)
target_link_libraries(detection-bench PRIVATE dmmcore)

# Detection of every passive protocol at each of its line settings, and the
# soak of random bytes per setting.
add_executable(protocol-detection-bench protocol_detection_bench.cpp)
target_link_libraries(protocol-detection-bench PRIVATE dmmcore)
