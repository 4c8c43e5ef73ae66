add_executable(logtable-probe ${CMAKE_CURRENT_LIST_DIR}/LogTableProbe.cpp)
target_link_libraries(logtable-probe PRIVATE dmmcore)

dmm_add_test(store_test
  ${CMAKE_CURRENT_LIST_DIR}/StoreTestSupport.h
  ${CMAKE_CURRENT_LIST_DIR}/LogTableTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogIntegrityTest.cpp)
target_compile_definitions(store_test PRIVATE
  LOGTABLE_PROBE="$<TARGET_FILE:logtable-probe>"
  DMMLINK_BINARY="$<TARGET_FILE:dmmlink>")
add_dependencies(store_test logtable-probe dmmlink)
