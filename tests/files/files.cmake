dmm_add_test(files_test
  FilesTestSupport.h FilesTestSupport.cpp
  data_files_test.cpp
  report_test.cpp
  window_files_test.cpp
  log_safety_test.cpp)
target_compile_definitions(files_test PRIVATE FILES_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data"
  LOGTABLE_PROBE="$<TARGET_FILE:logtable-probe>")
add_dependencies(files_test logtable-probe)
