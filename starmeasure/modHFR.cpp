/*
 * Draws the star measurement's plots into picture boxes the program installs: the star profile
 * with its fitted edges, the cumulative flux curve with the half-flux marker, and the star's place
 * on a sketch of the chip. One function-local MeasurementDisplay holds the boxes and optional
 * callbacks; SetMeasurementDisplay replaces it, and each drawing routine returns without drawing
 * when its box is missing. ProgramDisplay adapts these routines to the MeasureDisplay interface,
 * and the three-argument BrightestStar3 runs the measurement through it.
 */
#include "starmeasure/modHFR.h"

#include <algorithm>
#include <exception>

#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "platform/vb/Colors.h"
#include "platform/vb/PictureBox.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbMath.h"

namespace starmeasure {

namespace {

MeasurementDisplay& Installed() {
    // Created on first use and shared by every routine here; SetMeasurementDisplay overwrites it
    // in place, so references from InstalledMeasurementDisplay see the new contents.
    static MeasurementDisplay display;
    return display;
}

enum PlotColorKind : int16_t { kAxisColor = 1, kMarkerColor = 2, kCurveColor = 3 };

int32_t PlotColor(int16_t kind) {
    // An installed PlotColor callback decides every colour; without it axes are black, markers
    // blue and any other kind red.
    if (Installed().PlotColor) return Installed().PlotColor(kind);
    switch (kind) {
        case kAxisColor:
            return vb::vbBlack;
        case kMarkerColor:
            return vb::vbBlue;
        default:
            return vb::vbRed;
    }
}

// The chip box is at most this wide and high, in the main window's units (twips).
constexpr double kChipBoxWidth = 1000, kChipBoxHeight = 800;
constexpr double kMinDiscFraction = 20;  // the disc is at least a 20th of the chip width
constexpr double kCrossFraction = 5;     // the cross spans a 5th of the chip width either way

// The measurement's view of the installed boxes, label and stop flag.
class ProgramDisplay : public MeasureDisplay {
  public:
    void PlotHFRIntegral(const Array1D<double>& radius, const Array1D<int32_t>& flux) override {
        starmeasure::PlotHFRIntegral(radius, flux);
    }
    void MarkHalfFluxRadius(float hfr, int32_t totFlux) override {
        vb::VbPictureBox* box = Installed().picHFRIntegralPlot;
        if (!box) return;
        box->SetForeColor(PlotColor(kMarkerColor));
        // Spans -0.1 to 1.1 of the total flux, the vertical range PlotHFRIntegral scales the box
        // to; the pen then returns to the axis colour.
        box->Line(hfr, -0.1 * totFlux, hfr, 1.1 * totFlux);
        box->SetForeColor(PlotColor(kAxisColor));
    }
    void ClearHFRIntegralPlot() override {
        if (Installed().picHFRIntegralPlot) Installed().picHFRIntegralPlot->Cls();
    }
    void PlotStarProfile(const Array1D<double>& profile) override {
        starmeasure::PlotStarProfile(profile);
    }
    void PlotProfileFit(const Array1D<double>& profile, float size, float centre) override {
        starmeasure::PlotProfileFit(profile, size, centre);
    }
    void SetMessageCaption(const std::string& caption) override {
        if (Installed().SetMessageCaption)
            Installed().SetMessageCaption(QString::fromStdString(caption));
    }
    bool StopRequested() override { return Services().StopRequested(); }
};

}  // namespace

void SetMeasurementDisplay(MeasurementDisplay display) {
    Installed() = std::move(display);
}
const MeasurementDisplay& InstalledMeasurementDisplay() {
    return Installed();
}

void PlotStarProfile(const Array1D<double>& profile) {
    vb::VbPictureBox* box = Installed().Picture1;
    const int32_t lb = profile.LBound(), ub = profile.UBound();
    if (!box || lb >= ub) return;
    const auto [lo, hi] = std::minmax_element(profile.Values().begin(), profile.Values().end());
    const double largest = *hi, smallest = *lo;
    box->Cls();
    // A flat profile cannot be normalised, so the box is left cleared.
    if (largest == smallest) return;
    // Normalised to -1 ... +1, the base line at -1 and the centre line at 0.5.
    const auto v = [&](int32_t i) {
        // The minimum maps to -1 and the maximum to +1; with a minimum of 10 and a maximum of 30 a
        // value of 20 gives 0.
        return (2 * profile(i) - largest - smallest) / (largest - smallest);
    };
    box->Scale(0, 1.1, 1, -1.1);
    box->SetForeColor(PlotColor(kAxisColor));
    box->Line(0, -1, 1, -1);
    box->Line(0.5, -1.1, 0.5, 1.1);
    box->SetForeColor(PlotColor(kCurveColor));
    box->SetCurrentX(0);
    box->SetCurrentY(v(lb));
    // X runs from 0 at the first element to 1 at the last, so a profile of any length fills the
    // width.
    for (int32_t i = lb; i <= ub; ++i) box->LineTo(static_cast<double>(i - lb) / (ub - lb), v(i));
}

void PlotProfileFit(const Array1D<double>& profile, float size, float centre) {
    vb::VbPictureBox* box = Installed().Picture1;
    if (!box) return;
    const int32_t lb = profile.LBound(), ub = profile.UBound();
    // The star's left and right edge, over the profile without clearing it.
    box->SetForeColor(PlotColor(kMarkerColor));
    // The small addition keeps the division finite for a one-element profile; with bounds 0 to 40,
    // centre 20 and size 5 the edges fall near 0.375 and 0.625, in the scale PlotStarProfile left
    // set.
    const double span = (ub - lb) + 0.00001;
    const double xl = (centre - size - lb) / span, xr = (centre + size - lb) / span;
    box->Line(xl, -1.1, xl, 1.1);
    box->Line(xr, -1.1, xr, 1.1);
}

void PlotHFRIntegral(const Array1D<double>& radius, const Array1D<int32_t>& flux) {
    vb::VbPictureBox* box = Installed().picHFRIntegralPlot;
    // Needs radius and flux over the same bounds and more than one point; otherwise the box is
    // left untouched.
    if (!box || radius.LBound() != flux.LBound() || radius.UBound() != flux.UBound() ||
        radius.Count() <= 1)
        return;
    const auto [fmin, fmax] = std::minmax_element(flux.Values().begin(), flux.Values().end());
    const auto [rmin, rmax] = std::minmax_element(radius.Values().begin(), radius.Values().end());
    box->Cls();
    // Equal radii or a zero top flux would give a degenerate scale, so the plot stays cleared.
    if (*rmin == *rmax || *fmax == 0) return;
    // A tenth of the top flux is left as margin above and below the curve.
    box->Scale(*rmin, 1.1 * *fmax, *rmax, -0.1 * *fmax);
    box->SetForeColor(PlotColor(kAxisColor));
    box->Line(*rmin, *fmin, *rmax, *fmin);
    box->SetForeColor(PlotColor(kCurveColor));
    box->SetCurrentX(radius(radius.LBound()));
    box->SetCurrentY(flux(flux.LBound()));
    for (int32_t k = flux.LBound(); k <= flux.UBound(); ++k) box->LineTo(radius(k), flux(k));
}

void DrawStarOnChip(float x, float y, float radius) {
    vb::VbPictureBox* box = Installed().picStarOnChip;
    if (!box) return;
    // Each step on its own: one that fails is skipped and the drawing goes on.
    const auto step = [](const auto& f) {
        try {
            f();
        } catch (const std::exception&) {
        }
    };
    int32_t xs = 0, ys = 0;
    float s = 0;
    double width = 0;
    step([&] { box->Cls(); });
    step([&] {
        if (Installed().ChipSize) Installed().ChipSize(xs, ys);
        // Sized to the chip's shape, at most 1000 wide and 800 high.
        s = static_cast<float>(vb::Divide(kChipBoxWidth, xs));
        // A 1000 by 1000 chip first gets s 1, but its height 1000 exceeds 800, so s becomes 0.8
        // and the box 800 by 800; a 2000 by 1000 chip gives s 0.5 and a 1000 by 500 box.
        if (vb::Int(static_cast<double>(s) * ys) > kChipBoxHeight)
            s = static_cast<float>(vb::Divide(kChipBoxHeight, ys));
        width = vb::Int(static_cast<double>(s) * xs);
        vb::MoveTwips(box, vb::TwipsLeft(box), vb::TwipsTop(box), width,
                      vb::Int(static_cast<double>(s) * ys));
    });
    // From here on drawing is in chip pixels, with Y growing downward.
    step([&] { box->Scale(0, 0, xs, ys); });
    const int32_t marker = PlotColor(kMarkerColor);
    step([&] {
        box->SetForeColor(marker);
        box->Line(0, ys / 2.0, xs - 1, ys / 2.0);
        box->Line(xs / 2.0, 0, xs / 2.0, ys);
    });
    step([&] {
        if (!boolUseCentralRegion) return;
        // A square of side f XS about the chip's centre, cut at its top and bottom.
        const double f = sngCentralRegionFraction, side = f * xs;
        // With f 0.5 on a 1000 by 800 chip the side is 500, giving top 150, bottom 650, left 250
        // and right 750; a side taller than the chip is cut to its edges.
        const double top = side > ys ? 0 : (ys - side) / 2,
                     bottom = side > ys ? ys : (side + ys) / 2;
        const double left = (1 - f) * xs / 2, right = (1 + f) * xs / 2;
        box->Line(left, top, right, top, marker);
        box->Line(left, bottom, right, bottom, marker);
        box->Line(left, top, left, bottom, marker);
        box->Line(right, top, right, bottom, marker);
    });
    const double sNonZero = NonZeroValue(s);
    step([&] {
        const int32_t curve = PlotColor(kCurveColor);
        box->SetForeColor(curve);
        box->SetFillColor(curve);
        box->SetFillStyle(vb::vbFSSolid);
        // Since width / s is about XS, a 1000-pixel-wide chip gets a disc radius of at least 50
        // pixels; a larger star radius is drawn as it is.
        double r = width / (kMinDiscFraction * sNonZero);
        if (radius > r) r = radius;
        box->Circle(x, y, r, curve);
    });
    step([&] {
        const double d = width / (kCrossFraction * sNonZero);
        box->Line(x - d, y, x + d, y);
        box->Line(x, y - d, x, y + d);
    });
}

void BrightestStar3(const StarImage& image, int16_t camBin, StarMeasurement& m) {
    // Measures through a ProgramDisplay, so plots, the caption and the stop check go to the
    // installed display and the program services.
    ProgramDisplay display;
    BrightestStar3(image, camBin, m, display);
}

}  // namespace starmeasure
