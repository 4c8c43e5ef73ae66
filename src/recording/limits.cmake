target_sources(dmmcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Limits.h ${CMAKE_CURRENT_LIST_DIR}/Limits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LimitControls.h ${CMAKE_CURRENT_LIST_DIR}/LimitControls.cpp)
