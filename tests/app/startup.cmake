dmm_add_test(startup_test startup_test.cpp)

# The window's title as an X server sees it (_NET_WM_NAME), under Xvfb.
add_test(NAME x11_window_title COMMAND ${CMAKE_CURRENT_LIST_DIR}/x11_title_test.sh $<TARGET_FILE:dmmlink>)

# How the window's pixels reach the X server (the socket, not shared memory).
add_test(NAME x11_window_images COMMAND ${CMAKE_CURRENT_LIST_DIR}/x11_images_test.sh $<TARGET_FILE:dmmlink>)

# Both run the dmmlink binary, and a test's $<TARGET_FILE:dmmlink> adds no
# build dependency: building the tests of this file builds dmmlink with them.
add_dependencies(startup_test dmmlink)

# ./run.sh's standard output is the program's alone (build messages go to
# standard error).
add_test(NAME run_sh_output COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_sh_test.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
