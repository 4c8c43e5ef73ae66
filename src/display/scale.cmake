target_sources(dmmcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ScaleGeometry.h ${CMAKE_CURRENT_LIST_DIR}/ScaleGeometry.cpp)
target_sources(dmmgui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ScalePictures.h ${CMAKE_CURRENT_LIST_DIR}/ScalePictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScaleSurface.h ${CMAKE_CURRENT_LIST_DIR}/ScaleSurface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScaleBackdrop.h ${CMAKE_CURRENT_LIST_DIR}/ScaleBackdrop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnalogScale.h ${CMAKE_CURRENT_LIST_DIR}/AnalogScale.cpp)
