dmm_add_test(scale_test ${CMAKE_CURRENT_LIST_DIR}/scale_test.cpp)
# Not a test: writes the pictures of the scale for a person to look at.
add_executable(scale_screenshots ${CMAKE_CURRENT_LIST_DIR}/scale_screenshots.cpp)
target_link_libraries(scale_screenshots PRIVATE dmmapp dmmtestsupport)
dmm_add_test(scale_window_test ${CMAKE_CURRENT_LIST_DIR}/scale_window_test.cpp)
