dmm_add_bench(files_bench files_bench.cpp)
# A whole-process measurement of the print preview (run it under /usr/bin/time -v).
add_executable(files_preview_open preview_open.cpp)
target_link_libraries(files_preview_open PRIVATE dmmgui)
