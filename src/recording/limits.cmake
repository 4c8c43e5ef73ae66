target_sources(dmmcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Limits.h ${CMAKE_CURRENT_LIST_DIR}/Limits.cpp)
target_sources(dmmgui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LimitControls.h ${CMAKE_CURRENT_LIST_DIR}/LimitControls.cpp)
