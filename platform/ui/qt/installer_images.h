// The feature tree's pictures: six images of 32 x 16 pixels, our own drawings of an installer's feature states,
// and the cutting of an image list's strip into its images.
#pragma once

#include <QByteArray>
#include <QPixmap>
#include <vector>

namespace platform::ui::qt {

// Image indices of the strip. A tree node shows 0 or 1 (with the arrow that says a menu opens on it); the
// feature menu's items show 4, 5 and 2.
enum InstallerImage {
  kImageAbsent = 0,          // not installed: a red cross over the drive, with the menu arrow
  kImageInstalled = 1,       // will be installed: the drive, with the menu arrow
  kImageUnavailable = 2,     // the red cross alone
  kImageOnFirstUse = 3,      // installed when first used: the drive with a yellow 1, with the menu arrow
  kImageLocal = 4,           // the drive alone
  kImageEntireFeature = 5,   // the drive over a stack of drives
};

// The six images side by side (192 x 16), transparent around the drawings.
QPixmap InstallerImageStrip();
// The strip as a PNG, as an image list keeps its bitmap.
QByteArray InstallerImageStripPng();
// An image list's bitmap (any format Qt reads) cut into images `width` pixels wide; none when it does not load.
std::vector<QPixmap> ImageListImages(const QByteArray& bitmap, int width);

}  // namespace platform::ui::qt
