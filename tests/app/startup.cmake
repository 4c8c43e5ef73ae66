dmm_add_test(startup_test startup_test.cpp)

# The window's title as an X server sees it (_NET_WM_NAME), under Xvfb.
add_test(NAME x11_window_title COMMAND ${CMAKE_CURRENT_LIST_DIR}/x11_title_test.sh $<TARGET_FILE:dmmlink>)
add_dependencies(startup_test dmmlink)
