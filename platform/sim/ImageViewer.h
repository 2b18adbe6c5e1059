#pragma once
// The image windows of the simulated camera programs: each program's current image (MaxIm
// DL's current document, CCDSoft's active image, the Tarnwell telescope's last exposure) as
// the user sees it on the screen, with the marks the programs draw into it, stretched from
// the sky background to just above the bright stars, so that faint stars show and marks
// drawn at the top of the stretch show white.

#include <QImage>
#include <QLabel>
#include <QRect>
#include <cstdint>

#include "platform/sim/core/StarRenderer.h"
#include "platform/win/Desktop.h"

namespace sim {

// The image in 8-bit grey: values at or below low black, at or above high white.
QImage StretchedImage(const Image& image, double low, double high);
// The screen stretch of an image: low at the median, high at the 99.5th percentile (at least
// 64 above low).
struct Stretch {
    double low = 0;
    double high = 0;
};
Stretch ScreenStretch(const Image& image);
// The image in the screen stretch.
QImage ScreenImage(const Image& image);

class ImageViewer : public QLabel {
  public:
    enum class Program { MaxIm, CCDSoft, Tarnwell };
    // The largest the window shows an image, pixels; a larger image is shown scaled down.
    static constexpr int kMaxViewWidth = 960, kMaxViewHeight = 720;
    // The least its longer side shows; a smaller image is enlarged by a whole factor.
    static constexpr int kMinViewSide = 320;

    explicit ImageViewer(Program program, QWidget* parent = nullptr);
    // Shows the program's current image as it is now (an empty window without one).
    void Refresh();
    // Whether the program runs and holds an image to show.
    bool HasImage() const;
    // Shows the current image when it changed since the last look: a new image, or marks
    // drawn into the old one.
    void RefreshWhenChanged();

  private:
    Program program_;
    // What the window shows: the frame and a sum of its pixels, which every mark changes.
    uint64_t shownFrame_ = 0;
    uint64_t shownSum_ = 0;
    bool showsImage_ = false;
};

// The image window of that program, made when first asked for (not shown).
ImageViewer& CameraImageWindow(ImageViewer::Program program);
// Brings every image window in step with its program: shown with the program's current
// image while it runs and has one (refreshed when the image changed), hidden otherwise.
void UpdateCameraImageWindows();
// The camera program's new main window in the desktop model: its image window comes to the
// front with it, and opens and stays inside it once another program moves it.
void FollowedByImageWindow(win::HWND programWindow, ImageViewer::Program program);
// The program's main window was moved or sized by another program (rect in screen pixels):
// its image window, which the real program shows inside its main window, moves into it (and
// comes to the front when the window was raised too); shown later, it opens there.
void FollowProgramWindow(ImageViewer::Program program, const QRect& programWindow, bool raised);
// Keeps the image windows in step from now on, several times a second, while the programs
// run unscripted (the programs' own start; tests call UpdateCameraImageWindows themselves).
void StartCameraImageWindows();

}  // namespace sim
