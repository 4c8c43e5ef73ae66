target_sources(dmmapp PRIVATE
  ClickPanel.h ClickPanel.cpp
  DeviceSetupDialog.h DeviceSetupDialog.cpp
  LevelBar.h LevelBar.cpp
  LinkHealthWindow.h LinkHealthWindow.cpp
  LogGrid.h LogGrid.cpp
  MessageBoxSink.h MessageBoxSink.cpp
  QtJapanese.h QtJapanese.cpp
  QuitSignals.h QuitSignals.cpp
  ResizeRules.h ResizeRules.cpp
  RunWindow.h RunWindow.cpp
  TFCOMM.h TFCOMM.cpp TFCOMM_link.cpp
  TFCOMM_scale.cpp TFCOMM_chart.cpp TFCOMM_files.cpp TFCOMM_stats.cpp
  WindowIcons.h WindowIcons.cpp
  XcbImages.h XcbImages.cpp)
