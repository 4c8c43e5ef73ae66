// The data files' and the print report's place in the window. The files
// component wires itself in here: the buttons m_OpenDataFiles, m_saveas,
// m_BtPrint, the menu items m_Save1 ("記録" > "保存") and m_Save ("グラフ" >
// "保存", the chart picture).
#include "TFCOMM.h"

void TFCOMM::setupFiles() {}
