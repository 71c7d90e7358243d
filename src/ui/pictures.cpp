/*
 * Draws every picture the program uses with QPainter at run time. paintIcon lays the icon out on a
 * 32-unit grid that programPixmap scales to any edge length, and programIcon, the banner and each
 * animation frame all start from that drawing. The tree's fixed pictures are separate 16x16
 * drawings chosen by a switch. useAnIconTheme draws nothing; it only picks a Qt icon theme name.
 */
#include "ui/pictures.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quillmoor::ui {

namespace {

// Every picture starts fully transparent, because a new QPixmap's contents are undefined and only
// the drawn shapes should show.
QPixmap blank(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Drawn on a 32-unit grid and scaled: a blue tile, a quill and the arrow of a download.
void paintIcon(QPainter& p, int size) {
    p.setRenderHint(QPainter::Antialiasing);
    // One grid unit becomes size/32 pixels. At 16 that is 0.5, so the 30-unit tile spans 15
    // pixels; at 128 it is 4.
    p.scale(size / 32.0, size / 32.0);
    QLinearGradient tile(0, 0, 0, 32);
    tile.setColorAt(0, QColor(0x3a, 0x6e, 0xc8));
    tile.setColorAt(1, QColor(0x1d, 0x3f, 0x86));
    p.setPen(QPen(QColor(0x12, 0x2a, 0x5c), 1));
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);

    QPainterPath quill;
    quill.moveTo(25, 3);
    quill.cubicTo(14, 6, 9, 14, 8, 24);
    quill.cubicTo(13, 20, 21, 15, 25, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf4, 0xf1, 0xe6));
    p.drawPath(quill);
    p.setPen(QPen(QColor(0x8a, 0x6a, 0x2e), 1.5));
    p.drawLine(QPointF(23, 6), QPointF(7, 27));

    QPainterPath arrow;
    arrow.moveTo(19, 17);
    arrow.lineTo(27, 17);
    arrow.lineTo(27, 22);
    arrow.lineTo(30, 22);
    arrow.lineTo(23, 29);
    arrow.lineTo(16, 22);
    arrow.lineTo(19, 22);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(0x10, 0x50, 0x10), 1));
    p.setBrush(QColor(0x5c, 0xd0, 0x4c));
    p.drawPath(arrow);
}

}  // namespace

QPixmap programPixmap(int size) {
    QPixmap pixmap = blank(size, size);
    QPainter p(&pixmap);
    paintIcon(p, size);
    return pixmap;
}

QIcon programIcon() {
    QIcon icon;
    // Six sizes are added so that QIcon can hand the desktop a matching bitmap instead of scaling
    // a single one.
    for (int size : {16, 24, 32, 48, 64, 128}) {
        icon.addPixmap(programPixmap(size));
    }
    return icon;
}

QPixmap animationFrame(int frame) {
    QPixmap pixmap = programPixmap(16);
    QPainter p(&pixmap);
    // The dark bar covers the bottom three pixel rows, 13 to 15, of the icon drawn at 16 pixels.
    p.fillRect(0, 13, 16, 3, QColor(0x20, 0x20, 0x20));
    // Seven positions over the 16 pixels: the segment starts every two pixels.
    const int left = 1 + 2 * (frame - 1);
    // Frame 1 gives left 1, frame 4 gives 7 and frame 7 gives 13, so in the last frame the
    // three-pixel segment covers columns 13 to 15 at the right edge. The formula expects a frame
    // from 1 to 7.
    p.fillRect(left, 13, 3, 3, QColor(0xff, 0xe0, 0x30));
    return pixmap;
}

QPixmap bannerPixmap() {
    const int width = 232;
    const int height = 56;
    QPixmap pixmap = blank(width, height);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, width, 0);
    sky.setColorAt(0, QColor(0x1d, 0x3f, 0x86));
    sky.setColorAt(1, QColor(0x5a, 0x8e, 0xe0));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(0, 0, width, height), 6, 6);
    // The icon is drawn at 40 pixels inside the 56-pixel banner, leaving 8 pixels above and below
    // it. Both lines of text begin at x 56, to the right of the icon.
    p.drawPixmap(8, 8, programPixmap(40));

    QFont title(QStringLiteral("Sans Serif"));
    title.setPixelSize(24);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(56, 4, width - 60, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Quillmoor"));
    // The motto is shrunk until it fits whatever font the desktop substitutes.
    const QString mottoText = QStringLiteral("Fire & Forget Binary Downloading");
    QFont motto(QStringLiteral("Sans Serif"));
    // The loop tries 11, 10, 9, 8 and 7 pixels against the 170 pixels of width it allows. If even
    // 7 pixels is too wide, the loop still ends with 7 set.
    for (int pixels = 11; pixels > 6; --pixels) {
        motto.setPixelSize(pixels);
        if (QFontMetrics(motto).horizontalAdvance(mottoText) <= width - 62) {
            break;
        }
    }
    p.setFont(motto);
    p.setPen(QColor(0xdd, 0xe6, 0xff));
    p.drawText(QRect(56, 32, width - 60, 18), Qt::AlignLeft | Qt::AlignVCenter, mottoText);
    return pixmap;
}

QPixmap treePicture(TreePicture picture) {
    QPixmap pixmap = blank(16, 16);
    QPainter p(&pixmap);
    const QColor outline(0x30, 0x30, 0x30);
    // Each case paints into the same transparent 16x16 pixmap. FixedPictureCount is only the count
    // of pictures, so it comes back blank.
    switch (picture) {
        case ServerPicture:
            p.setPen(outline);
            p.setBrush(QColor(0xc8, 0xd8, 0xf0));
            p.drawRect(1, 1, 13, 9);
            p.fillRect(3, 3, 10, 6, QColor(0x20, 0x50, 0xa0));
            p.drawLine(7, 11, 8, 11);
            p.setBrush(QColor(0xd0, 0xd0, 0xd0));
            p.drawRect(3, 12, 9, 2);
            break;
        case ClosedFolderPicture:
        case OpenFolderPicture: {
            p.setPen(outline);
            p.setBrush(QColor(0xe8, 0xc0, 0x50));
            p.drawRect(1, 4, 13, 9);
            p.drawRect(1, 2, 5, 2);
            // The open folder is the closed one with a lighter flap drawn over its front.
            if (picture == OpenFolderPicture) {
                p.setBrush(QColor(0xf8, 0xe0, 0x90));
                const QPoint flap[] = {{1, 13}, {4, 7}, {15, 7}, {13, 13}};
                p.drawPolygon(flap, 4);
            }
            break;
        }
        case UnknownFilePicture: {
            p.setPen(outline);
            p.setBrush(Qt::white);
            const QPoint page[] = {{3, 1}, {10, 1}, {13, 4}, {13, 15}, {3, 15}};
            p.drawPolygon(page, 5);
            QFont mark(QStringLiteral("Sans Serif"));
            mark.setPixelSize(10);
            mark.setBold(true);
            p.setFont(mark);
            p.setPen(QColor(0x20, 0x40, 0xc0));
            p.drawText(QRect(3, 4, 10, 11), Qt::AlignCenter, QStringLiteral("?"));
            break;
        }
        case DrivePicture:
            p.setPen(outline);
            p.setBrush(QColor(0xb0, 0xb0, 0xb0));
            p.drawRect(1, 5, 13, 6);
            p.fillRect(11, 7, 2, 2, QColor(0x30, 0xc0, 0x30));
            break;
        case FixedPictureCount:
            break;
    }
    return pixmap;
}

void useAnIconTheme() {
    // A theme the session has already named is kept, except hicolor, the bare fallback theme,
    // which is treated as none.
    if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor")) {
        return;
    }
    // Themes are tried in this order, each one against every search path. The first theme that has
    // an index.theme file wins; if none is found, the theme name is left as it was.
    for (const QString& theme : {QStringLiteral("Adwaita"), QStringLiteral("breeze"),
                                 QStringLiteral("oxygen"), QStringLiteral("Tango")}) {
        for (const QString& directory : QIcon::themeSearchPaths()) {
            if (QFileInfo::exists(directory + QLatin1Char('/') + theme + "/index.theme")) {
                QIcon::setThemeName(theme);
                return;
            }
        }
    }
}

}  // namespace quillmoor::ui
