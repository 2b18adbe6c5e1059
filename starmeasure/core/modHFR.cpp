// The star measurement: bin the exposure to about 100 pixels, find the star with strip
// scans, check the frame edges, subtract the sky, measure the half-flux radius, then measure
// again on a full-resolution box, and give the results in the image's own coordinates.

#include "starmeasure/core/modHFR.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/vb/core/CoreLog.h"
#include "platform/vb/core/VbFormat.h"

float sngMeasuredHFD = 0;
int32_t lngMeasuredTotalFlux = 0;
bool boolUseCentralRegion = false;
float sngCentralRegionFraction = 0.75f;

void ResetStarMeasureState() {
    sngHFR = 0;
    sngMeasuredHFD = 0;
    lngMeasuredTotalFlux = 0;
    boolUseCentralRegion = false;
    sngCentralRegionFraction = 0.75f;
}

namespace starmeasure {

namespace {

constexpr int32_t kWorkingSpan = 100;  // pixels along the larger axis after software binning
constexpr double kStarFigure = 10;     // detection figure above which a scan saw a star
constexpr int32_t kEdgeMargin = 5;     // working pixels kept clear of the frame edge
constexpr double kBoxMargin = 5;       // star box margin, full-resolution pixels
constexpr double kSkyMargin = 4.5;     // sky radius margin beyond the star, pixels
constexpr int16_t kStripsPerAxis = 20;
constexpr int kMaxBoxDepth = 6;  // boxes within boxes; each is several times smaller

const char* const kNoStarLog = "No star found";
const char* const kNoStarCaption = " No star found";
const char* const kEdgeLog = "Star is too close to frame edge or is too weak";
const char* const kEdgeCaption = " Off frame or too weak";
const char* const kEdgeTestLog =
    "Star is too close to frame edge or is too weak; increasing frame size";
const char* const kEdgeTestError = "Error in modHFR Sub StarIntersectsFrameEdge";

// The software binning that brings the larger span (UB - LB) to about 100 pixels.
template <typename T>
int16_t SoftwareBin(const vb::Array2D<T>& a) {
    const int32_t spanX = a.UBound(1) - a.LBound(1), spanY = a.UBound(2) - a.LBound(2);
    if (spanX <= kWorkingSpan && spanY <= kWorkingSpan) return 1;
    const int32_t span = spanX > spanY ? spanX : spanY;
    return vb::CInt(vb::Int(static_cast<double>(span) / kWorkingSpan));
}

// Strips of one width w on both axes, counted and centred on the working image.
struct StripGeometry {
    int16_t w = 0, nsX = 0, nsY = 0, sX = 0, sY = 0;
};
StripGeometry StripsOf(const vb::Array2D<double>& work, int16_t minWidth) {
    const int32_t nX = static_cast<int32_t>(work.Count1()),
                  nY = static_cast<int32_t>(work.Count2());
    const auto width = [minWidth](int32_t n) {
        return n >= kStripsPerAxis ? n / kStripsPerAxis : static_cast<int32_t>(minWidth);
    };
    StripGeometry g;
    g.w = vb::CheckedInt16(std::max(width(nX), width(nY)));
    if (g.w == 0) return g;
    g.nsX = vb::CheckedInt16(nX / g.w);
    g.nsY = vb::CheckedInt16(nY / g.w);
    g.sX = vb::CheckedInt16(work.LBound(1) + (nX - g.nsX * g.w) / 2);
    g.sY = vb::CheckedInt16(work.LBound(2) + (nY - g.nsY * g.w) / 2);
    return g;
}

// The star's box on the working image, in whole working pixels.
struct StarBox {
    int32_t xLo = 0, xHi = 0, yLo = 0, yHi = 0;
    float xMid() const { return (xLo + xHi) / 2.0f; }
    float yMid() const { return (yLo + yHi) / 2.0f; }
    float xHalf() const { return (xHi - xLo) / 2.0f; }
    float yHalf() const { return (yHi - yLo) / 2.0f; }
};

// The centre of strip (k + offset), rounded: k + 0.5 strips from the scan's start.
int16_t StripCentre(double k, double offset, int16_t w, int16_t start) {
    return vb::CInt((k + 0.5 + offset) * w + (start - 0.5));
}

int16_t Clamp16(int32_t v, int32_t lo, int32_t hi) {
    return vb::CheckedInt16(std::clamp(v, lo, hi));
}

// One axis of the edge checks: near the high edge, the low edge or both, a re-scan of single
// columns (rows) finds where the star really ends. False when it reaches the edge.
bool CheckAxisEdges(const vb::Array2D<double>& work, int32_t& lo, int32_t& hi, int32_t lb,
                    int32_t ub, int16_t direction, int32_t rangeFrom, int32_t rangeTo) {
    const int32_t lo5 = lo - kEdgeMargin, hi5 = hi + kEdgeMargin;
    const auto rescan = [&](int32_t count, int32_t start) {
        return FindStarsStripes(work, vb::CheckedInt16(count), 1, vb::CheckedInt16(start),
                                vb::CheckedInt16(rangeFrom), vb::CheckedInt16(rangeTo), direction);
    };
    if (hi5 >= ub && lo5 > lb) {  // near the high edge only
        const StripScan s = rescan(ub - lo5 + 1, lo5);
        hi = lo5 + s.last;
        return hi < ub;
    }
    if (hi5 < ub && lo5 <= lb) {  // near the low edge only
        const StripScan s = rescan(hi5 - lb + 1, lb);
        if (s.first <= 0) return false;
        lo = lb + s.first;
        return true;
    }
    if (hi5 >= ub && lo5 <= lb) {  // both edges
        const StripScan s = rescan(ub - lb + 1, lb);
        if (lb + s.last >= ub || s.first <= 0) return false;
        lo = lb + s.first;
        hi = lb + s.last - 1;
    }
    return true;
}

// The edge checks, X before Y; the Y re-scans sum over the columns the X checks left.
bool CheckFrameEdges(const vb::Array2D<double>& work, StarBox& b) {
    if (!CheckAxisEdges(work, b.xLo, b.xHi, work.LBound(1), work.UBound(1), kColumnStrips, b.yLo,
                        b.yHi))
        return false;
    return CheckAxisEdges(work, b.yLo, b.yHi, work.LBound(2), work.UBound(2), 1, b.xLo, b.xHi);
}

// Working pixel index coordinate x of an array with lower bound lb, binned by f, back in the
// pixels of its source (whose lower bound is the same).
float Unbinned(float x, int32_t lb, double f) {
    return static_cast<float>((lb - 0.5) + (x + 0.5 - lb) * f);
}
float Binned(float x, int32_t lb, double f) {
    return static_cast<float>((lb - 0.5) + (x + 0.5 - lb) / f);
}

// The same pixels with indices from 0.
vb::Array2D<double> NumberedFromZero(const vb::Array2D<double>& a) {
    vb::Array2D<double> out(0, static_cast<int32_t>(a.Count1()) - 1, 0,
                            static_cast<int32_t>(a.Count2()) - 1);
    std::copy(a.Data(), a.Data() + a.Count1() * a.Count2(), out.Data());
    return out;
}

// Why a measurement that got to its end has no radius, for the log.
const char* ReasonText(HalfFluxResult r) {
    switch (r) {
        case HalfFluxResult::NoFlux:
            return "no flux above the sky";
        case HalfFluxResult::NoKnee:
            return "the star fills its box";
        case HalfFluxResult::CircleOutsideBox:
            return "the half-flux circle leaves the star box";
        case HalfFluxResult::NoRefinementSlope:
            return "no usable flux profile";
        case HalfFluxResult::ZeroRadius:
        case HalfFluxResult::Measured:
            break;
    }
    return "zero radius";
}

// The measurement's exits and its working state.
class Measurement {
  public:
    Measurement(const StarImage& image, int16_t camBin, StarMeasurement& m, MeasureDisplay& display,
                int depth = 0)
        : image_(image), camBin_(camBin), m_(m), display_(display), depth_(depth) {}

    void Run();

  private:
    void ZeroExit() {
        m_.HFR = 0, m_.xCenter = 0, m_.yCenter = 0;
        sngHFR = 0;
        if (m_.TotFlux < 0) m_.TotFlux = 0;
    }
    void NoStarExit() {
        vb::CoreLog(kNoStarLog);
        display_.SetMessageCaption(kNoStarCaption);
        m_.boolCannotMeasure = true;
        ZeroExit();
    }
    void EdgeExit() {
        ZeroExit();
        vb::CoreLog(kEdgeLog);
        display_.SetMessageCaption(kEdgeCaption);
        m_.boolCannotMeasure = true;
        m_.boolOffFrame = true;
    }

    bool LocateStar(StarBox& box);
    HalfFluxResult MeasureInSkyBox(float halfWidth);
    bool MeasureWorking(const StarBox& box);
    bool MeasureFullResolution();
    void Results();

    const StarImage& image_;
    int16_t camBin_;
    StarMeasurement& m_;
    MeasureDisplay& display_;
    int depth_;  // how many boxes deep within the exposure this measurement runs
    int16_t order_ = 1;
    int16_t f_ = 1;
    vb::Array2D<double> work_;
    vb::Array2D<double> lastSky_;  // the last sky-subtracted box
    HalfFluxResult result_ = HalfFluxResult::ZeroRadius;
};

// Strip scans on the working image, the star test and the edge checks. False
// when an exit has been taken.
bool Measurement::LocateStar(StarBox& box) {
    const StripGeometry g = StripsOf(work_, 1);
    const int32_t lb1 = work_.LBound(1), ub1 = work_.UBound(1), lb2 = work_.LBound(2),
                  ub2 = work_.UBound(2);

    // Columns over all rows, rows over the star's columns, columns again over its rows.
    const StripScan s1 = FindStarsStripes(work_, g.nsX, g.w, g.sX, vb::CheckedInt16(lb2),
                                          vb::CheckedInt16(ub2), kColumnStrips);
    const int16_t x1 = Clamp16(StripCentre(s1.first, -2, g.w, g.sX), lb1, ub1);
    const int16_t x2 = Clamp16(StripCentre(s1.last, 2, g.w, g.sX), lb1, ub1);
    const StripScan s2 = FindStarsStripes(work_, g.nsY, g.w, g.sY, x1, x2, 1);
    const int16_t y1 = Clamp16(StripCentre(s2.first, -2, g.w, g.sY), lb2, ub2);
    const int16_t y2 = Clamp16(StripCentre(s2.last, 2, g.w, g.sY), lb2, ub2);
    const StripScan s3 = FindStarsStripes(work_, g.nsX, g.w, g.sX, y1, y2, kColumnStrips);
    if (s1.figure <= kStarFigure && s2.figure <= kStarFigure && s3.figure <= kStarFigure) {
        NoStarExit();
        return false;
    }

    // The box from the strips one before the first to one after the last star strip.
    box.xLo = std::clamp<int32_t>(vb::CLng((s3.first + 0.5 - 1) * g.w + (g.sX - 0.5)), lb1, ub1);
    box.xHi = std::clamp<int32_t>(vb::CLng((s3.last + 0.5 + 1) * g.w + (g.sX - 0.5)), lb1, ub1);
    box.yLo = std::clamp<int32_t>(vb::CLng((s2.first + 0.5 - 1) * g.w + (g.sY - 0.5)), lb2, ub2);
    box.yHi = std::clamp<int32_t>(vb::CLng((s2.last + 0.5 + 1) * g.w + (g.sY - 0.5)), lb2, ub2);
    if (!CheckFrameEdges(work_, box)) {
        EdgeExit();
        return false;
    }
    return true;
}

// Sky and half-flux radius in the working image.
bool Measurement::MeasureWorking(const StarBox& box) {
    m_.FluxNookRadius = box.xHalf() > box.yHalf() ? box.xHalf() : box.yHalf();
    const double scale = static_cast<double>(f_) * camBin_;
    const auto starBox =
        GetSubFrame(work_, static_cast<float>(1.5f * m_.FluxNookRadius + kBoxMargin / scale),
                    box.xMid(), box.yMid(), 0);
    if (SubtractSkyBackground(starBox, box.xMid(), box.yMid(),
                              static_cast<float>(m_.FluxNookRadius + kSkyMargin / scale), order_,
                              lastSky_) != SkyFitResult::Subtracted) {
        EdgeExit();
        return false;
    }
    const auto measureBox = GetSubFrame(lastSky_, m_.FluxNookRadius, box.xMid(), box.yMid(), 0);
    result_ = ComputeHalfFluxRadius(measureBox, m_, display_);
    if (result_ != HalfFluxResult::Measured && f_ > 1) {
        // A star of a pixel or less in the binned image may not measure there; the strip
        // box still says where it is and how far it reaches for the full-resolution pass.
        m_.xCenter = box.xMid(), m_.yCenter = box.yMid();
        m_.FluxNookRadius = box.xHalf() > box.yHalf() ? box.xHalf() : box.yHalf();
    }
    return true;
}

// A box around the star cut from the full-resolution image (binned again only when
// it is large), its sky subtracted, and the star measured there. The working image's pixels
// are f image pixels wide, so its radius and centre are too coarse to report: the result of
// this pass replaces them, unless the star cannot be measured here.
bool Measurement::MeasureFullResolution() {
    const int32_t lb1 = image_.LBound(1), lb2 = image_.LBound(2);
    m_.HFR *= f_;
    m_.FluxNookRadius *= f_;
    m_.xCenter = Unbinned(m_.xCenter, lb1, f_);
    m_.yCenter = Unbinned(m_.yCenter, lb2, f_);

    const StarImage box =
        GetSubFrame(image_, static_cast<float>(1.5f * m_.FluxNookRadius + kBoxMargin), m_.xCenter,
                    m_.yCenter, 0);
    const int16_t f2 = SoftwareBin(box);
    if (f2 > 1 && depth_ < kMaxBoxDepth &&
        box.Count1() * box.Count2() < image_.Count1() * image_.Count2()) {
        // Still too large to take whole: a star of a few pixels on a very large frame is a
        // point in the binned image. The box is measured as an exposure of its own (its
        // index values are the image's), which narrows it again, and its outcome stands.
        StarMeasurement inner;
        Measurement(box, camBin_, inner, display_, depth_ + 1).Run();
        m_ = inner;
        return false;
    }
    const vb::Array2D<double> binned = BinImage(box, f2);
    m_.HFR /= f2;
    m_.FluxNookRadius /= f2;
    m_.xCenter = Binned(m_.xCenter, binned.LBound(1), f2);
    m_.yCenter = Binned(m_.yCenter, binned.LBound(2), f2);
    if (SubtractSkyBackground(binned, m_.xCenter, m_.yCenter,
                              static_cast<float>(m_.FluxNookRadius + kSkyMargin), order_,
                              lastSky_) != SkyFitResult::Subtracted) {
        EdgeExit();
        return false;
    }
    f_ = f2;

    // Measured out to the sky radius (the knee found on the coarse pixels can fall short),
    // then once more within the star's own extent at this resolution, which leaves out most
    // of the sky's noise. Should the star not measure here, the coarse result stands.
    const StarMeasurement coarse = m_;
    const HalfFluxResult coarseResult = result_;
    const float firstHalfWidth = static_cast<float>(m_.FluxNookRadius + kSkyMargin);
    result_ = MeasureInSkyBox(firstHalfWidth);
    if (result_ == HalfFluxResult::Measured && m_.FluxNookRadius + kSkyMargin < firstHalfWidth) {
        const StarMeasurement first = m_;
        if (MeasureInSkyBox(static_cast<float>(m_.FluxNookRadius + kSkyMargin)) !=
            HalfFluxResult::Measured)
            m_ = first;
    } else if (result_ != HalfFluxResult::Measured) {
        m_ = coarse;
        result_ = coarseResult;
    }
    return true;
}

// The half-flux measurement in a square of the last sky-subtracted box about the current
// centre, on a copy numbered from 0: the centroid's single-precision sums lose the star's
// position when they carry full-frame index values.
HalfFluxResult Measurement::MeasureInSkyBox(float halfWidth) {
    const auto box = GetSubFrame(lastSky_, halfWidth, m_.xCenter, m_.yCenter, 0);
    const HalfFluxResult r = ComputeHalfFluxRadius(NumberedFromZero(box), m_, display_);
    if (r == HalfFluxResult::Measured) {
        m_.xCenter += static_cast<float>(box.LBound(1));
        m_.yCenter += static_cast<float>(box.LBound(2));
    }
    return r;
}

// The plots, the results in the image's coordinates and unbinned pixels, the caption.
void Measurement::Results() {
    const Array1D<double> profile = ProfileAlongX(lastSky_);
    display_.PlotStarProfile(profile);
    display_.PlotProfileFit(profile, m_.FluxNookRadius, m_.xCenter);

    const double scale = static_cast<double>(f_) * camBin_;
    m_.HFR = static_cast<float>(m_.HFR * scale);
    m_.FluxNookRadius = static_cast<float>(m_.FluxNookRadius * scale);
    m_.xCenter = Unbinned(m_.xCenter, lastSky_.LBound(1), f_);
    m_.yCenter = Unbinned(m_.yCenter, lastSky_.LBound(2), f_);
    display_.SetMessageCaption(" Half Flux Diameter = " + vb::Format(2.0 * m_.HFR, "0.00"));
    sngMeasuredHFD = 2 * m_.HFR;
    lngMeasuredTotalFlux = m_.TotFlux;

    if (m_.HFR == 0) {
        // A measurement without a radius is no measurement: a starless or washed-out frame
        // must not read as a good star of HFD 0.
        vb::CoreLog(std::string("Star could not be measured: ") + ReasonText(result_));
        m_.boolCannotMeasure = true;
        ZeroExit();
    } else if (!(m_.HFR >= 0 && m_.TotFlux >= 0)) {
        ZeroExit();
    }
}

void Measurement::Run() {
    m_.boolCannotMeasure = false;
    m_.boolOffFrame = false;
    if (display_.StopRequested()) return ZeroExit();
    try {
        // Sky order from the exposure's size in unbinned pixels; software binning to ~100.
        const int16_t width = vb::CheckedInt16(static_cast<int64_t>(image_.Count1()) * camBin_);
        const int16_t height = vb::CheckedInt16(static_cast<int64_t>(image_.Count2()) * camBin_);
        order_ = (width > kWorkingSpan || height > kWorkingSpan) ? 2 : 1;
        f_ = SoftwareBin(image_);
        work_ = BinImage(image_, f_);

        StarBox box;
        if (!LocateStar(box) || !MeasureWorking(box)) return;
        if (f_ > 1 && !MeasureFullResolution()) return;
        Results();
    } catch (const std::exception&) {
        // Overflow, a subscript out of range and the like: no measurement, nothing shown.
        m_.boolCannotMeasure = true;
    }
}

}  // namespace

void BrightestStar3(const StarImage& image, int16_t camBin, StarMeasurement& m,
                    MeasureDisplay& display) {
    Measurement(image, camBin, m, display).Run();
}

bool StarIntersectsFrameEdge(const StarImage& image) {
    const vb::Array2D<double> work = BinImage(image, SoftwareBin(image));
    const StripGeometry g = StripsOf(work, 0);
    if (g.w == 0) {
        vb::CoreLog(kEdgeTestError);
        return false;
    }
    const int32_t lb1 = work.LBound(1), ub1 = work.UBound(1), lb2 = work.LBound(2),
                  ub2 = work.UBound(2);

    // The same scans as the measurement, but the summing ranges of scans 2 and 3 are taken
    // from the strip numbers without the strips' start.
    const StripScan s1 = FindStarsStripes(work, g.nsX, g.w, g.sX, vb::CheckedInt16(lb2),
                                          vb::CheckedInt16(ub2), kColumnStrips);
    const int16_t x1 = Clamp16((s1.first - 2) * g.w, lb1, ub1),
                  x2 = Clamp16((s1.last + 2) * g.w, lb1, ub1);
    const StripScan s2 = FindStarsStripes(work, g.nsY, g.w, g.sY, x1, x2, 1);
    const int16_t y1 = Clamp16((s2.first - 2) * g.w, lb2, ub2),
                  y2 = Clamp16((s2.last + 2) * g.w, lb2, ub2);
    const StripScan s3 = FindStarsStripes(work, g.nsX, g.w, g.sX, y1, y2, kColumnStrips);

    StarBox box;
    box.xLo = std::clamp<int32_t>((s3.first - 1) * g.w + g.sX, lb1, ub1);
    box.xHi = std::clamp<int32_t>((s3.last + 2) * g.w + g.sX, lb1, ub1);
    box.yLo = std::clamp<int32_t>((s2.first - 1) * g.w + g.sY, lb2, ub2);
    box.yHi = std::clamp<int32_t>((s2.last + 2) * g.w + g.sY, lb2, ub2);
    if (CheckFrameEdges(work, box)) return false;
    vb::CoreLog(kEdgeTestLog);
    return true;
}

}  // namespace starmeasure
