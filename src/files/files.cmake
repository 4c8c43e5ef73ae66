target_sources(dmmcore PRIVATE
  ReportLayout.h ReportLayout.cpp
  Cp932Encoder.h Cp932Encoder.cpp
  LogTextExport.h LogTextExport.cpp
  LogDataExport.h LogDataExport.cpp
  DataFiles.h DataFiles.cpp
  FileDialogs.h
  FileCommands.h FileCommands.cpp)
target_sources(dmmgui PRIVATE
  ReportPainter.h ReportPainter.cpp
  LogReport.h LogReport.cpp
  ReportPageView.h ReportPageView.cpp
  ReportPreviewDialog.h ReportPreviewDialog.cpp
  ProgressDialog.h ProgressDialog.cpp
  QtFileDialogs.h QtFileDialogs.cpp)
