#pragma once
// The image window of a simulated camera program: its current image (MaxIm DL's current
// document, CCDSoft's active image) as the user sees it on the screen, stretched from the
// sky background to just above the bright stars, so that marks drawn into the image at the
// top of the stretch show white.

#include <QImage>
#include <QLabel>

#include "platform/sim/core/StarRenderer.h"

namespace sim {

// The image in 8-bit grey: values at or below low black, at or above high white.
QImage StretchedImage(const Image& image, double low, double high);
// The screen stretch: low at the median, high at the 99.5th percentile.
QImage ScreenImage(const Image& image);

class ImageViewer : public QLabel {
  public:
    enum class Program { MaxIm, CCDSoft };
    explicit ImageViewer(Program program, QWidget* parent = nullptr);
    // Shows the program's current image as it is now (an empty window without one).
    void Refresh();

  private:
    Program program_;
};

}  // namespace sim
