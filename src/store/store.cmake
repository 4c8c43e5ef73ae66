target_sources(dmmcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LogTable.h
  ${CMAKE_CURRENT_LIST_DIR}/LogTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogFileReader.h
  ${CMAKE_CURRENT_LIST_DIR}/LogFileReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CreateLogTable.h
  ${CMAKE_CURRENT_LIST_DIR}/CreateLogTable.cpp)
target_sources(dmmcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RunFiles.h
  ${CMAKE_CURRENT_LIST_DIR}/RunFiles.cpp)
