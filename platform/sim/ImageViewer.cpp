#include "platform/sim/ImageViewer.h"

#include <algorithm>
#include <vector>

#include "platform/sim/CCDSoftSim.h"
#include "platform/sim/MaxImSim.h"

namespace sim {

QImage StretchedImage(const Image& image, double low, double high) {
    QImage out(image.width, image.height, QImage::Format_Grayscale8);
    const double span = std::max(high - low, 1.0);
    for (int y = 0; y < image.height; ++y) {
        uchar* line = out.scanLine(y);
        for (int x = 0; x < image.width; ++x) {
            const double v = (image.At(x, y) - low) / span;
            line[x] = static_cast<uchar>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
        }
    }
    return out;
}

QImage ScreenImage(const Image& image) {
    if (image.pixels.empty()) return {};
    std::vector<uint16_t> sorted(image.pixels);
    const auto at = [&](double q) {
        const size_t k = static_cast<size_t>(q * (sorted.size() - 1));
        std::nth_element(sorted.begin(), sorted.begin() + k, sorted.end());
        return static_cast<double>(sorted[k]);
    };
    const double low = at(0.5);
    const double high = at(0.995);
    return StretchedImage(image, low, std::max(high, low + 64));
}

ImageViewer::ImageViewer(Program program, QWidget* parent) : QLabel(parent), program_(program) {
    setWindowTitle(program == Program::MaxIm ? "MaxIm DL - SavedImage" : "CCDSoft - Image");
    setAlignment(Qt::AlignCenter);
    setStyleSheet("background: #202020");
    Refresh();
}

void ImageViewer::Refresh() {
    const std::optional<CapturedImage>& current =
        program_ == Program::MaxIm ? MaxIm().Document() : CCDSoft().activeImage;
    if (!current || current->image.pixels.empty()) {
        setPixmap({});
        resize(320, 240);
        return;
    }
    setPixmap(QPixmap::fromImage(ScreenImage(current->image)));
    resize(current->image.width, current->image.height);
}

}  // namespace sim
