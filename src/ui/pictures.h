#pragma once

#include <QIcon>
#include <QPixmap>

namespace quillmoor::ui {

// The program's pictures, drawn here rather than shipped as files.

// The program icon at the given edge length.
QPixmap programPixmap(int size);
// The program icon in the sizes a desktop asks for.
QIcon programIcon();
// Animation frame 1 to 7: the 16x16 icon with a marker bar whose bright segment stands at the
// left end in frame 1 and one step further right in each frame after it.
QPixmap animationFrame(int frame);
// The banner at the top left of the main window.
QPixmap bannerPixmap();

// The tree's fixed pictures, in image-list order.
enum TreePicture { ServerPicture, ClosedFolderPicture, OpenFolderPicture, UnknownFilePicture,
                   DrivePicture, FixedPictureCount };
QPixmap treePicture(TreePicture picture);

// File types take their pictures from the desktop's icon theme. Outside a desktop session
// none is named; then the first installed of the common themes is used.
void useAnIconTheme();

}  // namespace quillmoor::ui
