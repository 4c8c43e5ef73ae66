#pragma once

#include <QImage>
#include <QPixmap>

// The small pictures of the analog scale panel, drawn in code so the program
// ships no image files.
namespace ScalePictures {

// Data indicator, 25 x 24: a computer and a meter side by side, their screens
// lit green while readings arrive (CONok) or dark (CONokN).
QPixmap dataIndicator(bool dataArriving);

// Toggle of the enlarged view, 25 x 25: a magnifier on white with a plus
// (KdFd, enlarge) or a minus (KdSx, back to normal).
QPixmap magnifier(bool plus);

// The 256 x 256 dark blue-green texture KD2 shows behind the panel. The same
// picture every time (a fixed seed), so screenshots stay comparable.
const QImage &backdropTexture();

} // namespace ScalePictures
