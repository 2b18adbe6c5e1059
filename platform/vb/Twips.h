#pragma once
// Sizes and positions in twips: 1440 per logical inch, 15 per pixel at 96 dpi.

class QWidget;

namespace vb {

double TwipsPerPixelX();
double TwipsPerPixelY();

int PixelsFromTwipsX(double twips);
int PixelsFromTwipsY(double twips);
double TwipsFromPixelsX(int px);
double TwipsFromPixelsY(int px);

// A window with a menu bar keeps the bar's height in pixels in this property; its controls'
// twips positions count from below the bar, as in a window's client area.
inline constexpr const char* kMenuBarHeightProperty = "vbMenuBarHeight";

// A widget's geometry in twips (relative to its parent's client area, or the screen for a
// window).
double TwipsLeft(const QWidget* w);
double TwipsTop(const QWidget* w);
double TwipsWidth(const QWidget* w);
double TwipsHeight(const QWidget* w);
void MoveTwips(QWidget* w, double left, double top, double width, double height);

// Puts a control into its container at a place in twips and shows it, as a form's designer
// would; returns the control.
void PlaceWidgetTwips(QWidget* control, QWidget* container, double left, double top, double width,
                      double height);
template <typename T>
T* PlaceTwips(T* control, QWidget* container, double left, double top, double width,
              double height) {
    PlaceWidgetTwips(control, container, left, top, width, height);
    return control;
}

}  // namespace vb
