#pragma once
// Text sizes in a picture box's user scale (TextWidth and TextHeight); the height carries the
// sign of the scale, as the plots expect when y grows upwards.

#include <QFontMetricsF>
#include <QString>

#include "platform/vb/PictureBox.h"

namespace focusplot {

inline double TextWidth(const vb::VbPictureBox& box, const QString& text) {
    const double px = QFontMetricsF(box.font()).horizontalAdvance(text);
    return box.width() > 0 ? px * box.ScaleWidth() / box.width() : 0;
}

inline double TextHeight(const vb::VbPictureBox& box, const QString& /*text*/) {
    const double px = QFontMetricsF(box.font()).height();
    return box.height() > 0 ? px * box.ScaleHeight() / box.height() : 0;
}

// Prints text with its top-left corner at (x, y).
inline void PrintAt(vb::VbPictureBox& box, double x, double y, const QString& text) {
    box.SetCurrentX(x);
    box.SetCurrentY(y);
    box.Print(text);
}

}  // namespace focusplot
