/*
 * Keeps one top-level window per simulated camera program, showing that program's current image on
 * the screen. A 250 ms timer, started once, calls UpdateCameraImageWindows. That call hides a
 * window whose program has no image, and otherwise refreshes the window when the frame number or
 * pixel sum changed, placing it when it is first shown. The image is stretched from its median to
 * its 99.5th percentile into 8-bit grey, then scaled down or enlarged by a whole factor to fit the
 * view limits. A camera program's window place is shared state: once another program has moved
 * that program's main window, the image window opens inside it instead of near the screen's right
 * edge.
 */
#include "platform/sim/ImageViewer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <vector>

#include "platform/sim/CCDSoftSim.h"
#include "platform/sim/MaxImSim.h"
#include "platform/sim/TelescopeSim.h"
#include "platform/vb/Dialogs.h"

namespace sim {

namespace {

// How often the windows look for a new image or new marks, milliseconds.
constexpr int kUpdateMs = 250;

// Returns a reference, so each case hands back the program's own stored optional or the static
// empty one. A program that is not running yields the empty one even if it still holds an image.
const std::optional<CapturedImage>& CurrentImage(ImageViewer::Program program) {
    static const std::optional<CapturedImage> none;
    switch (program) {
        case ImageViewer::Program::MaxIm:
            return MaxIm().program.Running() ? MaxIm().Document() : none;
        case ImageViewer::Program::CCDSoft:
            return CCDSoft().program.Running() ? CCDSoft().activeImage : none;
        case ImageViewer::Program::Tarnwell: {
            const TelescopeDriverKind& k = TelescopeDriver(kTarnwellProgId);
            // The telescope's image counts only while its link is requested and it has taken an
            // exposure.
            if (!k.linkRequested || !k.lastImage) return none;
            // The camera program beside it holds the same exposure as its current image and
            // takes the marks drawn into it: the telescope's window shows that copy.
            const auto same = [&](const std::optional<CapturedImage>& copy) {
                // Copies are matched by frame number alone, so the marks drawn into a camera
                // program's copy of that frame show here.
                return copy && copy->frameNumber == k.lastImage->frameNumber;
            };
            if (MaxIm().program.Running() && same(MaxIm().Document())) return MaxIm().Document();
            if (CCDSoft().program.Running() && same(CCDSoft().activeImage))
                return CCDSoft().activeImage;
            // Neither camera program holds the same frame, so the telescope's own exposure is
            // shown as it was taken.
            return k.lastImage;
        }
    }
    return none;
}

const char* Title(ImageViewer::Program program) {
    switch (program) {
        case ImageViewer::Program::MaxIm:
            return "MaxIm DL - SavedImage";
        case ImageViewer::Program::CCDSoft:
            return "CCDSoft - Image";
        case ImageViewer::Program::Tarnwell:
            return "Tarnwell Telescope - Image";
    }
    return "";
}

// Where each window first opens, from the screen's right edge: side by side, so that
// none covers the programs' own windows at the left.
QPoint FirstPlace(ImageViewer::Program program, const QSize& size) {
    // With no primary screen the area falls back to 1280 by 1024 pixels.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    // Each program moves a further 40 pixels left and down by its enum index. For a 320-pixel-wide
    // window on an area whose right edge is 1919, MaxIm (0) goes to x = 1919 - 320 - 20 = 1579, y
    // = 40, and Tarnwell (2) to 1499, 120. The left edge never passes the area's left.
    const int step = static_cast<int>(program) * 40;
    return {std::max(area.left(), area.right() - size.width() - 20 - step), area.top() + 40 + step};
}

// The image's place in its program's main window: the client area, below the title, menu
// and tool bars, pixels.
constexpr QPoint kImageInProgramWindow{8, 60};

// Where another program last placed each camera program's main window, while it did.
std::optional<QRect>& ProgramWindowPlace(ImageViewer::Program program) {
    // One slot per Program enumerator, indexed by its value. It stays empty until
    // FollowProgramWindow records a place, and FollowedByImageWindow empties it again for a new
    // main window.
    static std::array<std::optional<QRect>, 3> places{};
    return places[static_cast<size_t>(program)];
}

QPoint OpeningPlace(ImageViewer::Program program, const QSize& size) {
    const std::optional<QRect>& placed = ProgramWindowPlace(program);
    // A recorded main-window place wins over the first place, so the image sits inside the
    // program's client area.
    return placed ? placed->topLeft() + kImageInProgramWindow : FirstPlace(program, size);
}

}  // namespace

QImage StretchedImage(const Image& image, double low, double high) {
    QImage out(image.width, image.height, QImage::Format_Grayscale8);
    // A span below 1 is raised to 1, so high at or below low cannot divide by zero.
    const double span = std::max(high - low, 1.0);
    for (int y = 0; y < image.height; ++y) {
        uchar* line = out.scanLine(y);
        for (int x = 0; x < image.width; ++x) {
            const double v = (image.At(x, y) - low) / span;
            // Linear map, clamped and rounded: with low 1000 and high 1256, a pixel of 1128 gives
            // 0.5 * 255 + 0.5, so 128.
            line[x] = static_cast<uchar>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
        }
    }
    return out;
}

Stretch ScreenStretch(const Image& image) {
    // An empty image gives a zero stretch.
    if (image.pixels.empty()) return {};
    std::vector<uint16_t> sorted(image.pixels);
    const auto at = [&](double q) {
        // q picks a rank between the first and last element: for 1001 pixels, q = 0.5 gives rank
        // 500 and q = 0.995 gives 995. nth_element only partly orders the copy, which the second
        // call may rearrange without changing the first answer.
        const size_t k = static_cast<size_t>(q * (sorted.size() - 1));
        std::nth_element(sorted.begin(), sorted.begin() + k, sorted.end());
        return static_cast<double>(sorted[k]);
    };
    const double low = at(0.5);
    // High is kept at least 64 above the median. A nearly flat frame with median 1000 and 99.5th
    // percentile 1010 therefore stretches over 1000 to 1064, and its noise is not spread to full
    // black and white.
    return {low, std::max(at(0.995), low + 64)};
}

QImage ScreenImage(const Image& image) {
    // An empty image gives a null QImage.
    if (image.pixels.empty()) return {};
    const Stretch s = ScreenStretch(image);
    return StretchedImage(image, s.low, s.high);
}

ImageViewer::ImageViewer(Program program, QWidget* parent) : QLabel(parent), program_(program) {
    setObjectName(QString("SimImageWindow") + QString::number(static_cast<int>(program)));
    setWindowTitle(Title(program));
    setAlignment(Qt::AlignCenter);
    setStyleSheet("background: #202020");
    // Refreshing at construction gives the window its empty 320 by 240 size, or its image, before
    // it is first shown.
    Refresh();
}

bool ImageViewer::HasImage() const {
    const std::optional<CapturedImage>& current = CurrentImage(program_);
    return current && !current->image.pixels.empty();
}

void ImageViewer::Refresh() {
    const std::optional<CapturedImage>& current = CurrentImage(program_);
    // showsImage_ is kept so RefreshWhenChanged can notice an image appearing or vanishing.
    showsImage_ = current && !current->image.pixels.empty();
    if (!showsImage_) {
        setPixmap({});
        resize(320, 240);
        return;
    }
    const Image& image = current->image;
    shownFrame_ = current->frameNumber;
    // The sum is taken in 64 bits so that adding up 16-bit pixels cannot overflow.
    shownSum_ = std::accumulate(image.pixels.begin(), image.pixels.end(), uint64_t{0});
    QImage screen = ScreenImage(image);
    // A large frame is shown whole, scaled down smoothly: thin marks stay visible as grey.
    if (screen.width() > kMaxViewWidth || screen.height() > kMaxViewHeight)
        screen = screen.scaled(kMaxViewWidth, kMaxViewHeight, Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
    // A small frame (a focus run's sub-frame) is enlarged by whole pixels until its longer
    // side has a readable size.
    const int longer = std::max(screen.width(), screen.height());
    if (longer > 0 && longer < kMinViewSide) {
        // Ceiling division: a 100 by 60 sub-frame has a longer side of 100, factor (320 + 99) /
        // 100 = 4, and is shown at 400 by 240. Fast transformation keeps each pixel a sharp block.
        const int factor = (kMinViewSide + longer - 1) / longer;
        screen = screen.scaled(screen.width() * factor, screen.height() * factor,
                               Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    setPixmap(QPixmap::fromImage(screen));
    resize(screen.width(), screen.height());
}

void ImageViewer::RefreshWhenChanged() {
    const std::optional<CapturedImage>& current = CurrentImage(program_);
    const bool has = current && !current->image.pixels.empty();
    // Refreshes when an image appeared or vanished, or when the shown image has a different frame
    // number or pixel sum. With no image before or after, nothing is redone. The sum is recomputed
    // over every pixel at each check.
    if (has == showsImage_ &&
        (!has || (current->frameNumber == shownFrame_ &&
                  std::accumulate(current->image.pixels.begin(), current->image.pixels.end(),
                                  uint64_t{0}) == shownSum_)))
        return;
    Refresh();
}

ImageViewer& CameraImageWindow(ImageViewer::Program program) {
    // Each window is made on first request and never deleted. Turning off WA_DeleteOnClose means a
    // user's close only hides it, so the stored pointer stays valid.
    static std::array<ImageViewer*, 3> windows{};
    ImageViewer*& w = windows[static_cast<size_t>(program)];
    if (!w) {
        w = new ImageViewer(program);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        // The window is the camera program's: it does not keep our programs running.
        w->setAttribute(Qt::WA_QuitOnClose, false);
    }
    return *w;
}

void UpdateCameraImageWindows() {
    for (ImageViewer::Program p : {ImageViewer::Program::MaxIm, ImageViewer::Program::CCDSoft,
                                   ImageViewer::Program::Tarnwell}) {
        ImageViewer& w = CameraImageWindow(p);
        // A window whose program lost its image is hidden but kept, ready for the next image.
        if (!w.HasImage()) {
            if (w.isVisible()) w.hide();
            continue;
        }
        // Read before refreshing: only a window becoming visible now is moved to its opening
        // place, so a window already shown stays where it is.
        const bool first = !w.isVisible();
        w.RefreshWhenChanged();
        if (first) {
            w.move(OpeningPlace(p, w.size()));
            w.show();
        }
    }
}

void FollowProgramWindow(ImageViewer::Program program, const QRect& programWindow, bool raised) {
    // The place is recorded even while the window is hidden, so it opens there when next shown.
    ProgramWindowPlace(program) = programWindow;
    ImageViewer& w = CameraImageWindow(program);
    if (!w.isVisible()) return;
    w.move(programWindow.topLeft() + kImageInProgramWindow);
    if (raised) w.raise();
}

void FollowedByImageWindow(win::HWND programWindow, ImageViewer::Program program) {
    // A new main window forgets the place recorded for the previous one. Until that window is
    // moved, the image window opens at its first place.
    ProgramWindowPlace(program).reset();
    win::Desktop::Window* w = win::Desktop::Instance().Get(programWindow);
    if (!w) return;
    // This replaces any earlier onPlaced handler of that window. A move re-reads the window's
    // rectangle from the desktop model. A raise without a move only brings a visible image window
    // to the front.
    w->params.onPlaced = [program](win::HWND h, bool moved, bool raised) {
        win::RECT r;
        if (moved && win::GetWindowRect(h, &r))
            FollowProgramWindow(program, QRect(r.left, r.top, r.right - r.left, r.bottom - r.top),
                                raised);
        else if (raised && CameraImageWindow(program).isVisible())
            CameraImageWindow(program).raise();
    };
}

void StartCameraImageWindows() {
    static QTimer* timer = nullptr;
    // Only one timer is ever made. A call before the application object exists does nothing.
    if (timer || !QCoreApplication::instance()) return;
    // Parented to the application, which then owns the timer.
    timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(kUpdateMs);
    QObject::connect(timer, &QTimer::timeout, [] {
        // While dialogs are scripted the timer does nothing, and the windows change only when
        // UpdateCameraImageWindows is called directly.
        if (!vb::DialogScript::IsScripted()) UpdateCameraImageWindows();
    });
    timer->start();
}

}  // namespace sim
