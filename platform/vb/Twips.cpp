/*
 * Converts between pixels and twips using the primary screen's logical DPI, read afresh on every
 * call, and applies the conversions to widget geometry. Windows use their frame position on the
 * screen; child controls use their position in the parent, shifted by the menu bar height a parent
 * window stores in a property, so their twips tops count from below the bar.
 */
#include "platform/vb/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace vb {
namespace {
// Pixels a window's menu bar takes from the top of the client area in which the window's
// own controls are placed (0 for windows without menus and for nested controls).
int MenuBarPixels(const QWidget* w) {
    const QWidget* p = w->isWindow() ? nullptr : w->parentWidget();
    // Only a direct parent that is a window counts, so a control nested in another control gets 0;
    // a missing property reads as 0.
    return p && p->isWindow() ? p->property(kMenuBarHeightProperty).toInt() : 0;
}

double Dpi(bool x) {
    QScreen* s = QGuiApplication::primaryScreen();
    // No screen or a non-positive reading falls back to 96 dpi, which gives 15 twips per pixel.
    if (!s) return 96.0;
    const double d = x ? s->logicalDotsPerInchX() : s->logicalDotsPerInchY();
    return d > 0 ? d : 96.0;
}
}  // namespace

double TwipsPerPixelX() {
    return 1440.0 / Dpi(true);
}
double TwipsPerPixelY() {
    return 1440.0 / Dpi(false);
}
int PixelsFromTwipsX(double twips) {
    // Rounds to the nearest pixel: 1000 twips at 15 per pixel is 66.67, giving 67.
    return static_cast<int>(std::lround(twips / TwipsPerPixelX()));
}
int PixelsFromTwipsY(double twips) {
    return static_cast<int>(std::lround(twips / TwipsPerPixelY()));
}
double TwipsFromPixelsX(int px) {
    return px * TwipsPerPixelX();
}
double TwipsFromPixelsY(int px) {
    return px * TwipsPerPixelY();
}

double TwipsLeft(const QWidget* w) {
    return TwipsFromPixelsX(w->isWindow() ? w->frameGeometry().x() : w->x());
}
double TwipsTop(const QWidget* w) {
    return TwipsFromPixelsY(w->isWindow() ? w->frameGeometry().y() : w->y() - MenuBarPixels(w));
}
double TwipsWidth(const QWidget* w) {
    return TwipsFromPixelsX(w->width());
}
double TwipsHeight(const QWidget* w) {
    return TwipsFromPixelsY(w->height());
}

void MoveTwips(QWidget* w, double left, double top, double width, double height) {
    // Negative sizes are clamped to 0 pixels.
    const int pw = std::max(0, PixelsFromTwipsX(width));
    const int ph = std::max(0, PixelsFromTwipsY(height));
    if (w->isWindow()) {
        w->move(PixelsFromTwipsX(left), PixelsFromTwipsY(top));
        w->resize(pw, ph);
    } else {
        w->setGeometry(PixelsFromTwipsX(left), PixelsFromTwipsY(top) + MenuBarPixels(w), pw, ph);
    }
}

void PlaceWidgetTwips(QWidget* control, QWidget* container, double left, double top, double width,
                      double height) {
    control->setParent(container);
    MoveTwips(control, left, top, width, height);
    control->show();
}

}  // namespace vb
