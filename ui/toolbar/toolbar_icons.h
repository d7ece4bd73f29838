#pragma once
// The pictures of the toolbar's buttons, chosen by the button's caption: "Record", "Play",
// "Stop", "Rewind", "Ff2", "Ff4", "Ff1", "FileOpen", "FileSaveAs" and "Help". Each has a normal
// and a pressed look; they are drawn as paths, so they stay sharp at every size.

#include <QRectF>
#include <QStringView>

class QPainter;
class QPalette;

namespace cx::ui {

// False for a caption without a picture (nothing is drawn then).
bool HasToolbarIcon(QStringView caption);
// Draws the picture centred in `area`; a disabled button's picture is drawn embossed in the
// palette's light and dark colours.
void DrawToolbarIcon(QPainter& painter, const QRectF& area, QStringView caption, bool pressed,
                     bool enabled, const QPalette& palette);

}  // namespace cx::ui
