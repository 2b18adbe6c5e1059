#pragma once
// What the focus plot and histogram windows share: text sizes in a picture box's user scale
// (the height carries the sign of the scale, as the plots expect when y grows upwards), the
// program settings they read and their stored places, the plot colours, and drawing statements
// whose errors are passed over.

#include <QFontMetricsF>
#include <QString>
#include <cstdint>

#include "platform/vb/PictureBox.h"
#include "platform/vb/VbForm.h"
#include "platform/vb/core/VbError.h"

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

// Runs one statement; an error in it is passed over (the plots draw what they can).
template <typename F>
void Attempt(F&& statement) {
    try {
        statement();
    } catch (const vb::VbError&) {
    }
}

// A number of the program settings, stored with its default on first read; a text that is
// no number raises Type mismatch.
double SettingNumber(const char* name, double defaultValue);
// A program setting that reads "True" (default "False").
bool SettingTrue(const char* name);
// The plot colour of that kind (night vision's or the day's).
int32_t PlotColor(int16_t kind);
// Sizes the window from the settings of those names and puts it at the stored place within
// the screen. Each setting defaults to the window's own value and is stored on first read;
// one that is no number leaves its value as it was.
void PlaceAtStoredPosition(vb::VbForm& form, const char* topKey, const char* leftKey,
                           const char* heightKey, const char* widthKey);

}  // namespace focusplot
