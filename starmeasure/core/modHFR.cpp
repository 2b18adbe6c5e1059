// The star measurement: bin the exposure to about 100 pixels, find the star with strip
// scans (and the brightest spot, for a star of a pixel there), check the frame edges,
// subtract the sky and measure the half-flux radius there; then measure the star at full
// resolution in a box sized to its own extent, with a robust sky, a windowed centre and
// the light of field stars taken out, and give the results in the image's own coordinates.

#include "starmeasure/core/modHFR.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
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
constexpr int32_t kSpotRing = 4;       // working pixels: the outer edge of a spot's surroundings
constexpr double kSpotSigmas = 8;      // how far a spot stands above the noise to be a star
constexpr double kMinExtent = 4;       // pixels: the smallest extent a star is measured within
constexpr double kFineBoxMargin = 6;   // full-resolution box beyond twice the extent, pixels
constexpr int kMaxFinePasses = 5;      // sizings of the full-resolution box after the first
constexpr double kShrink = 1.5;        // the box's shrink when it holds no sky
constexpr double kShrinkFloor = 1.25;  // half-flux radii: the smallest extent shrunk to
// Half-flux radii: a defocused disc's light ends by 1.3 to 1.4 of them, so the knee of its
// cumulative flux lies there; a seeing profile's lies beyond 1.6.
constexpr double kDiscKnee = 1.55;
// Half-flux radii: a flat disc whose light ends at a round box's edge, or is cut by it, holds
// half its flux within 1 / sqrt(2) of the box's radius (an obstructed disc's half lies further
// out); a star whose light falls off outwards and still reaches the edge holds it further in.
constexpr double kFlatDiscKnee = 1.41421356;
constexpr float kPointLikeRadius = 1;
constexpr float kSmallStarRadius = 1.5f;  // pixels: below, the centre is fitted  // working pixels:
                                          // the half-flux radius of a point
// Beyond where the star sinks into the noise it still has flux: a Gaussian's last few per cent
// and a seeing disc's long wings.
constexpr double kExtentMargin = 1.3;
constexpr double kWingAperture = 3;  // half-flux radii
constexpr double kApertureMin = 3, kApertureMax = 4.5;
constexpr int kApertureSizings = 3;
constexpr double kRoundingNoise = 0.2887;  // 1 / sqrt(12): whole-number pixels' own noise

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

// The working pixel whose 3 x 3 mean stands highest above the mean of the ring of pixels 3
// and 4 away, when it stands more than kSpotSigmas spreads above it (the spread from the
// median absolute value over the image); point when a single pixel stands out further than
// the 3 x 3 mean; peak when it also stands above each side of that ring by more than half
// its height above the whole ring, as a star does (the rim of a larger object, such as a
// defocused disc, stands above the sky outside it but not above its own light inside). False
// when the image is too small or flat.
bool BrightestSpot(const vb::Array2D<double>& work, int32_t& x, int32_t& y, bool& point,
                   bool& peak) {
    const int32_t lb1 = work.LBound(1), ub1 = work.UBound(1), lb2 = work.LBound(2),
                  ub2 = work.UBound(2);
    const int32_t n1 = ub1 - lb1 + 1, n2 = ub2 - lb2 + 1;
    if (n1 < 2 * kSpotRing + 1 || n2 < 2 * kSpotRing + 1) return false;
    std::vector<double> t(static_cast<size_t>(n1 + 1) * (n2 + 1), 0.0);
    const auto T = [&](int32_t a, int32_t b) -> double& {
        return t[static_cast<size_t>(b) * (n1 + 1) + a];
    };
    for (int32_t b = 1; b <= n2; ++b)
        for (int32_t a = 1; a <= n1; ++a)
            T(a, b) =
                work.At(lb1 + a - 1, lb2 + b - 1) + T(a - 1, b) + T(a, b - 1) - T(a - 1, b - 1);
    const auto square = [&](int32_t a, int32_t b, int32_t h) {  // sum over a +- h, b +- h
        return T(a + h + 1, b + h + 1) - T(a - h, b + h + 1) - T(a + h + 1, b - h) +
               T(a - h, b - h);
    };
    const auto rectangle = [&](int32_t a0, int32_t a1, int32_t b0, int32_t b1) {  // inclusive
        return T(a1 + 1, b1 + 1) - T(a0, b1 + 1) - T(a1 + 1, b0) + T(a0, b0);
    };
    const double ring = (2 * kSpotRing + 1) * (2 * kSpotRing + 1) - 25.0;
    // A single pixel for a star of a working pixel, a 3 x 3 mean for a larger one: whichever
    // finds a spot further above its own noise.
    double bestSignificance = 0;
    for (int32_t h : {0, 1}) {
        const double core = (2 * h + 1) * (2 * h + 1);
        std::vector<double> contrast;
        contrast.reserve(static_cast<size_t>(n1) * n2);
        double best = -INFINITY;
        int32_t ba = 0, bb = 0;
        for (int32_t b = kSpotRing; b < n2 - kSpotRing; ++b)
            for (int32_t a = kSpotRing; a < n1 - kSpotRing; ++a) {
                const double c =
                    square(a, b, h) / core - (square(a, b, kSpotRing) - square(a, b, 2)) / ring;
                contrast.push_back(c);
                if (c > best) best = c, ba = a, bb = b;
            }
        for (double& c : contrast) c = std::fabs(c);
        const auto mid = contrast.begin() + static_cast<std::ptrdiff_t>(contrast.size() / 2);
        std::nth_element(contrast.begin(), mid, contrast.end());
        const double spread = 1.4826 * *mid;
        if (spread > 0 && best / spread > bestSignificance) {
            bestSignificance = best / spread, x = lb1 + ba, y = lb2 + bb, point = h == 0;
            // The ring's four sides, two pixels deep and its full width long.
            const int32_t r = kSpotRing, in = kSpotRing - 1;
            const double side = std::max({rectangle(ba - r, ba - in, bb - r, bb + r),
                                          rectangle(ba + in, ba + r, bb - r, bb + r),
                                          rectangle(ba - r, ba + r, bb - r, bb - in),
                                          rectangle(ba - r, ba + r, bb + in, bb + r)});
            peak = square(ba, bb, h) / core - side / (2 * (2 * kSpotRing + 1)) > 0.5 * best;
        }
    }
    return bestSignificance > kSpotSigmas;
}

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
    Measurement(const StarImage& image, int16_t camBin, StarMeasurement& m, MeasureDisplay& display)
        : image_(image), camBin_(camBin), m_(m), display_(display) {}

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
    bool MeasureWorking(const StarBox& box);
    bool MeasureFine();
    HalfFluxResult MeasureAbout(double half, double x, double y, double extraFlux = 0);
    void Results();

    const StarImage& image_;
    int16_t camBin_;
    StarMeasurement& m_;
    MeasureDisplay& display_;
    // Where the full-resolution measurement starts, in the image's pixels: the centre, a
    // half-flux radius and how far the star may lie from that centre.
    struct Start {
        double x = 0, y = 0, hfr = 1, reach = 1;
        bool pointLike = false;
        bool disc = false;  // the working pass saw the light end as a defocused disc's does
    } start_;
    bool spotIsPoint_ = false;  // the star stood out as a single working pixel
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

    // A star of a working pixel or so is diluted in strips of several pixels summed over the
    // whole frame: a strip of noise or the sky's gradient can outrank it. The brightest spot
    // that stands well clear of the noise of its surroundings is then the better guide: it
    // counts as a star, and it places the box when the strips' box misses it or spreads over
    // more than half the frame, unless it is no peak of its own but the rim of a larger
    // object (a defocused disc), which the strips' box holds whole.
    int32_t px = 0, py = 0;
    bool point = false, peak = false;
    const bool spot = BrightestSpot(work_, px, py, point, peak);
    if (s1.figure <= kStarFigure && s2.figure <= kStarFigure && s3.figure <= kStarFigure && !spot) {
        NoStarExit();
        return false;
    }

    // The box from the strips one before the first to one after the last star strip.
    box.xLo = std::clamp<int32_t>(vb::CLng((s3.first + 0.5 - 1) * g.w + (g.sX - 0.5)), lb1, ub1);
    box.xHi = std::clamp<int32_t>(vb::CLng((s3.last + 0.5 + 1) * g.w + (g.sX - 0.5)), lb1, ub1);
    box.yLo = std::clamp<int32_t>(vb::CLng((s2.first + 0.5 - 1) * g.w + (g.sY - 0.5)), lb2, ub2);
    box.yHi = std::clamp<int32_t>(vb::CLng((s2.last + 0.5 + 1) * g.w + (g.sY - 0.5)), lb2, ub2);
    const bool missed = px < box.xLo || px > box.xHi || py < box.yLo || py > box.yHi;
    const bool spread = 2 * (box.xHi - box.xLo) > ub1 - lb1 || 2 * (box.yHi - box.yLo) > ub2 - lb2;
    if (spot &&
        ((peak && (missed || spread)) ||
         (s1.figure <= kStarFigure && s2.figure <= kStarFigure && s3.figure <= kStarFigure))) {
        const int32_t half = std::max<int32_t>(g.w, 2);
        box.xLo = std::max(px - half, lb1), box.xHi = std::min(px + half, ub1);
        box.yLo = std::max(py - half, lb2), box.yHi = std::min(py + half, ub2);
    }
    spotIsPoint_ = spot && peak && point;
    if (!CheckFrameEdges(work_, box)) {
        EdgeExit();
        return false;
    }
    return true;
}

// Sky and half-flux radius in the working image: where the star is and about how large.
bool Measurement::MeasureWorking(const StarBox& box) {
    m_.FluxNookRadius = box.xHalf() > box.yHalf() ? box.xHalf() : box.yHalf();
    const double scale = static_cast<double>(f_) * camBin_;
    // The box holds the sky ring beyond the star, however small the star: a box that the
    // ring overfills leaves too few sky pixels in the columns through the star, and a star in
    // the middle of the frame would be taken for one cut by its edge. Only the frame's edge
    // cuts the box short.
    const double skyRadius = m_.FluxNookRadius + kSkyMargin / scale;
    const double half =
        std::max(1.5 * m_.FluxNookRadius + kBoxMargin / scale, SkyBoxHalfWidth(skyRadius));
    const auto starBox = GetSubFrame(work_, static_cast<float>(half), box.xMid(), box.yMid(), 0);
    if (SubtractSkyBackground(starBox, box.xMid(), box.yMid(), static_cast<float>(skyRadius),
                              order_, lastSky_) != SkyFitResult::Subtracted) {
        EdgeExit();
        return false;
    }
    const auto measureBox = GetSubFrame(lastSky_, m_.FluxNookRadius, box.xMid(), box.yMid(), 0);
    result_ = ComputeHalfFluxRadius(measureBox, m_, display_);

    // The start of the full-resolution measurement, in the image's pixels: the measured star,
    // or where the strip box lies when a star of a pixel or less in the working image (or a
    // faint one in a box of mostly sky) did not measure there.
    const int32_t lb1 = work_.LBound(1), lb2 = work_.LBound(2);
    // A star of about a working pixel is only a point there: its size comes from the full
    // resolution, where it is first found as the brightest spot near that point.
    start_.pointLike = f_ > 1 && (result_ != HalfFluxResult::Measured ||
                                  m_.HFR <= kPointLikeRadius || spotIsPoint_);
    if (result_ == HalfFluxResult::Measured) {
        start_.x = Unbinned(m_.xCenter, lb1, f_), start_.y = Unbinned(m_.yCenter, lb2, f_);
        start_.hfr = std::max(0.5, static_cast<double>(m_.HFR) * f_);
        start_.reach = f_ + 2 + start_.hfr;
        start_.disc = m_.FluxNookRadius < kDiscKnee * m_.HFR;
    } else {
        const double half = std::max(box.xHalf(), box.yHalf()) * static_cast<double>(f_);
        start_.x = Unbinned(box.xMid(), lb1, f_), start_.y = Unbinned(box.yMid(), lb2, f_);
        start_.hfr = std::max(1.0, half / 3);
        start_.reach = half + f_;
    }
    return true;
}

// The star measured in a box cut from the full-resolution image (binned when it is large):
// the sky as a plane fitted to the pixels around the star, the centre by a windowed
// centroid, and the half-flux radius within the star's own extent. The box, and with it
// the star's extent, is sized again until the extent found fits the box it was found in:
// a box much larger than the star adds the noise of its sky to every result, and one that
// cuts the star's wings takes their flux for sky.
bool Measurement::MeasureFine() {
    double x = start_.x, y = start_.y, hfr = start_.hfr;
    double R = std::max({3 * hfr, start_.reach, kMinExtent});
    if (start_.pointLike) {
        const auto region = BinImage(GetSubFrame(image_, static_cast<float>(start_.reach + 2),
                                                 static_cast<float>(x), static_cast<float>(y), 0),
                                     1);
        SmoothedPeak(region, 1, start_.reach, x, y);
        hfr = 1, R = 2 * kMinExtent;
    }
    // The last sizing that measured: a larger box that cannot be used (cut by the frame's
    // edge, its sky not fitted) leaves that measurement standing, unless the star's light did
    // not end in its box.
    struct Sizing {
        vb::Array2D<double> sky;
        StarMeasurement m;
        int16_t f = 1;
        double extent = 0, x = 0, y = 0, reach = 0;
        // The knee of the star's cumulative flux lies within a pixel of the box's edge, and the
        // star is no flat disc that fills the box: its light still rose at the box's edge.
        bool Overflowed() const {
            return m.FluxNookRadius >= reach / f - 1 && m.FluxNookRadius > kFlatDiscKnee * m.HFR;
        }
    };
    std::optional<Sizing> last;
    // The final aperture: a wide one carries the sky noise of all its pixels, a narrow one
    // misses the wings. Within kWingAperture half-flux radii the pixels give the flux; the
    // wing beyond comes from a seeing profile fitted to the star's own rings. A star that is
    // not such a profile (a defocused ring, or rings too noisy to show a wing) keeps its
    // noise-bounded extent, held between kApertureMin and kApertureMax half-flux radii.
    const auto finish = [&](const Sizing& s) {
        lastSky_ = s.sky, m_ = s.m, f_ = s.f;
        result_ = HalfFluxResult::Measured;
        const double reach = s.reach / s.f;
        for (int k = 0; k < kApertureSizings && result_ == HalfFluxResult::Measured; ++k) {
            double aperture = std::min(std::max(kWingAperture * m_.HFR, kMinExtent / s.f), reach);
            const double wing = WingFlux(lastSky_, s.x, s.y, aperture, m_.HFR);
            if (!(wing > 0))
                aperture = std::min(
                    std::clamp(s.extent / s.f, kApertureMin * m_.HFR, kApertureMax * m_.HFR),
                    reach);
            result_ = MeasureAbout(aperture, s.x, s.y, wing > 0 ? wing : 0);
        }
        if (result_ != HalfFluxResult::Measured) {
            m_ = s.m;
            result_ = HalfFluxResult::Measured;
        }
        return true;
    };
    for (int pass = 0;; ++pass) {
        const StarImage cut = GetSubFrame(image_, static_cast<float>(2 * R + kFineBoxMargin),
                                          static_cast<float>(x), static_cast<float>(y), 0);
        const int16_t f2 = SoftwareBin(cut);
        const vb::Array2D<double> box = BinImage(cut, f2);
        const int32_t lb1 = box.LBound(1), lb2 = box.LBound(2);
        double bx = Binned(static_cast<float>(x), lb1, f2),
               by = Binned(static_cast<float>(y), lb2, f2);
        const double rb = R / f2, hfrb = std::max(0.5, hfr / f2);
        const bool skyFitted =
            SubtractSkyBackground(box, static_cast<float>(bx), static_cast<float>(by),
                                  static_cast<float>(rb + kSkyMargin), order_,
                                  lastSky_) == SkyFitResult::Subtracted;
        const SkyPlane plane = skyFitted ? FitSkyPlane(box, bx, by, std::max(1.25 * rb, rb + 3),
                                                       std::max<int32_t>(1, vb::CLng(hfrb)))
                                         : SkyPlane{};
        // A star a binned box cannot hold is looked for again as a point at full resolution.
        const bool retryAsPoint = pass == 0 && f2 > 1 && !start_.pointLike;
        if (!plane.ok) {
            // A star that overflowed the smaller box was measured there without its outer
            // light, far too small: the edge exit, on which the caller widens its sub-frame.
            if (last && last->Overflowed()) {
                EdgeExit();
                return false;
            }
            if (last) return finish(*last);
            // A star that fills much of the frame (a defocused disc, whose light ends near
            // 1.4 half-flux radii) leaves no sky beyond three of its half-flux radii: the box is
            // sized down towards the star before the star is taken for a point. A box that
            // needed no binning is shrunk only for a disc: another star there keeps the edge
            // exit, on which the caller widens a sub-frame too small for the star.
            const bool shrink = pass == 0 && !start_.pointLike && (f2 > 1 || start_.disc);
            if (shrink && R / kShrink >= std::max(kShrinkFloor * hfr, kMinExtent)) {
                R /= kShrink;
                --pass;  // the same sizing in a smaller box
                continue;
            }
            if (retryAsPoint) {
                start_.pointLike = true;
                return MeasureFine();
            }
            EdgeExit();
            return false;
        }
        lastSky_ = LessSkyPlane(box, plane);
        f_ = f2;

        if (pass == 0 && !start_.pointLike)
            SmoothedPeak(lastSky_, std::max<int32_t>(1, vb::CLng(0.5 * hfrb)), start_.reach / f2,
                         bx, by);
        WindowedCentre(lastSky_, std::max(0.5, 2 * hfrb / 2.3548), bx, by);
        result_ = MeasureAbout(rb, bx, by);
        if (result_ == HalfFluxResult::Measured) {
            // Again with the window of the size just measured; a star of a pixel or two by a
            // fit of the pixels' light.
            WindowedCentre(lastSky_, std::max(0.5, 2 * m_.HFR / 2.3548), bx, by);
            if (m_.HFR < kSmallStarRadius) FitPointCentre(lastSky_, bx, by);
            result_ = MeasureAbout(rb, bx, by);
        }
        if (result_ == HalfFluxResult::Measured) {
            // Field stars within the box would count as the star's own light.
            lastSky_ = WithoutOtherStars(lastSky_, bx, by, 1.5 * m_.HFR + 1,
                                         std::max<int32_t>(1, vb::CLng(0.5 * m_.HFR)));
            result_ = MeasureAbout(rb, bx, by);
        }
        if (result_ != HalfFluxResult::Measured) {
            if (last) return finish(*last);
            if (retryAsPoint) {
                start_.pointLike = true;
                return MeasureFine();
            }
            return true;  // no radius: the results say why
        }

        // Whole-number pixels carry at least their rounding as noise.
        const double noise = std::max(plane.sigma, kRoundingNoise);
        const double extent =
            StarExtent(lastSky_, bx, by, std::max({2.0 * m_.HFR, m_.HFR + 2.0, kMinExtent / f2}),
                       noise) *
            f2 * kExtentMargin;
        last = Sizing{lastSky_, m_, f2, extent, bx, by, R};
        const bool grown = extent > 1.1 * R, finerBin = f2 > 1 && extent < R / 1.5;
        if (pass >= kMaxFinePasses || !(grown || finerBin)) return finish(*last);
        x = Unbinned(static_cast<float>(bx), lb1, f2),
        y = Unbinned(static_cast<float>(by), lb2, f2);
        hfr = m_.HFR * f2;
        R = std::max(extent, kMinExtent);
    }
}

// The half-flux measurement in a square of half width `half` of the last sky-subtracted box
// about (x, y), on a copy numbered from 0: the single-precision sums lose the star's position
// when they carry full-frame index values. The centre stays (x, y).
HalfFluxResult Measurement::MeasureAbout(double half, double x, double y, double extraFlux) {
    const auto box = GetSubFrame(lastSky_, static_cast<float>(half), static_cast<float>(x),
                                 static_cast<float>(y), 0);
    vb::Array2D<double> disc = NumberedFromZero(box);
    // Only the disc counts: the box's corners hold nothing of the star but sky noise.
    const double x0 = x - box.LBound(1), y0 = y - box.LBound(2);
    for (int32_t j = disc.LBound(2); j <= disc.UBound(2); ++j)
        for (int32_t i = disc.LBound(1); i <= disc.UBound(1); ++i)
            if ((i - x0) * (i - x0) + (j - y0) * (j - y0) > half * half) disc.At(i, j) = 0;
    const HalfFluxResult r =
        HalfFluxRadiusAbout(disc, static_cast<float>(x - box.LBound(1)),
                            static_cast<float>(y - box.LBound(2)), m_, display_, extraFlux);
    if (r == HalfFluxResult::Measured) {
        m_.xCenter = static_cast<float>(x), m_.yCenter = static_cast<float>(y);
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
        if (!LocateStar(box) || !MeasureWorking(box) || !MeasureFine()) return;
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
