// The pictures of vardek, drawn in code: the application icon (a doorbell)
// and the five 16 x 15 toolbar images.
#pragma once

#include <QIcon>

namespace vardek {

QIcon ApplicationIcon();  // 32 x 32 and 16 x 16

QIcon CutIcon();
QIcon CopyIcon();
QIcon PasteIcon();
QIcon PrintIcon();
QIcon AboutIcon();

// The toolbar images are 16 x 15 pixels.
inline constexpr int toolbarImageWidth = 16;
inline constexpr int toolbarImageHeight = 15;

}  // namespace vardek
