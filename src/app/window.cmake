target_sources(dmmcore PRIVATE
  ClickPanel.h ClickPanel.cpp
  DeviceSetupDialog.h DeviceSetupDialog.cpp
  LevelBar.h LevelBar.cpp
  LogGrid.h LogGrid.cpp
  MessageBoxSink.h MessageBoxSink.cpp
  ResizeRules.h ResizeRules.cpp
  RunWindow.h RunWindow.cpp
  TFCOMM.h TFCOMM.cpp TFCOMM_link.cpp
  TFCOMM_scale.cpp TFCOMM_chart.cpp TFCOMM_files.cpp
  WindowIcons.h WindowIcons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../acquisition/ConnectionControl.h
  ${CMAKE_CURRENT_LIST_DIR}/../acquisition/ConnectionControl.cpp)
