/*
 * Pure arithmetic for the focus engine, built on the vb rounding helpers (CInt, CLng,
 * RoundHalfEven), so its whole numbers round halves to even. The sub-frame functions turn a centre
 * and width into edges, shift them onto the chip and rebuild the centre and width from them. The
 * approach rules each return an ApproachStep whose increment is an HFR difference over the signed
 * slope, raised to 1 / slope in some bands. The rest turn V-curve figures and samples into
 * estimates, counts and report lines.
 */
#include "focus/core/FocusMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

namespace focuscore {
namespace {

// The smallest width a sub-frame is given.
constexpr int16_t kMinSubFrameWidth = 16;
// Widths from 15 up are kept as given; only widths below 15 become kMinSubFrameWidth.
constexpr int16_t kTooNarrowBelow = 15;

// Whole number of a sum (16 bits), halves to even.
int32_t Whole(double v) {
    return vb::CInt(v);
}

// Keeps one axis [low, high) of width w on [0, size) at bin b: shifted, not clipped.
void KeepOnAxis(int32_t& low, int32_t& high, int32_t w, int32_t size, int16_t bin) {
    if (low < 0) {
        low = 0;
        high = w;
    }
    // Example: chip width 100, bin 2, w 20, edges 35 and 55: 2 x 55 = 110 exceeds 100, so high
    // becomes 50 and low 30.
    if (static_cast<int64_t>(bin) * high > size) {
        high = Whole(static_cast<double>(size) / bin);
        low = high - w;
    }
}

// Strict: an increment of exactly 1 / slope is kept here, while NotLargerThanOneStep replaces it.
bool SmallerThanOneStep(double increment, double slope) {
    return std::fabs(increment) < std::fabs(1 / slope);
}
bool NotLargerThanOneStep(double increment, double slope) {
    return std::fabs(increment) <= std::fabs(1 / slope);
}

}  // namespace

SubFrame CheckSubFrameWidthBeyondChipEdge(const Chip& chip, SubFrame frame, int16_t bin) {
    // A bin below 1 would divide by zero or flip signs in the checks below, so it is taken as 1.
    if (bin < 1) bin = 1;
    int32_t w = frame.width;
    if (w < kTooNarrowBelow) w = kMinSubFrameWidth;
    // The frame at its binning may not be wider than the chip's shorter side.
    const int32_t shorter = std::min(chip.widthPx, chip.heightPx);
    // Example: chip 3000 x 2000, bin 3, width 800: 2400 exceeds 2000, so w becomes CInt(666.7) =
    // 667.
    if (static_cast<int64_t>(w) * bin > shorter) w = Whole(static_cast<double>(shorter) / bin);
    const double half = w / 2.0;
    // Centres are rounded to whole binned pixels first, so an even width gives edges exactly w
    // apart.
    const double x = vb::RoundHalfEven(frame.xCenter), y = vb::RoundHalfEven(frame.yCenter);
    int32_t right = Whole(x + half), left = Whole(x - half);
    int32_t bottom = Whole(y + half), top = Whole(y - half);
    KeepOnAxis(left, right, w, chip.widthPx, bin);
    KeepOnAxis(top, bottom, w, chip.heightPx, bin);
    SubFrame out;
    // The centre is taken again from the edges, so it follows any shift KeepOnAxis made.
    out.xCenter = static_cast<float>((left + right) / 2.0);
    out.yCenter = static_cast<float>((top + bottom) / 2.0);
    // The smaller span becomes the width; with an odd w each edge rounds halves to even, so x 50
    // and w 21 give edges 40 and 60 and a width of 20.
    out.width = vb::CheckedInt16(std::min(right - left, bottom - top));
    return out;
}

int32_t SubFrameOrigin(double centreBinned, int16_t width) {
    // Example: centre 100.5 and width 21: the centre rounds to 100, 100 - 10.5 = 89.5, and the
    // origin is 90.
    return vb::CLng(vb::RoundHalfEven(centreBinned) - width / 2.0);
}

float ChipCentreOfMeasurement(double centreBinned, int16_t width, float measured, int16_t bin) {
    // Example: origin 90, measured 10.25, bin 2: (90 + 10.25) x 2 = 200.5 unbinned pixels.
    return static_cast<float>((SubFrameOrigin(centreBinned, width) + measured) * bin);
}

Rectangle RectangleAround(double xBinned, double yBinned, double frameWidth, int16_t bin) {
    // Example: x 100, frameWidth 50, bin 2: half is 12.5, left is CLng(87.5) = 88 and width 25, so
    // the rectangle's centre is 100.5, not x.
    const double half = frameWidth / (2.0 * bin);
    Rectangle r;
    r.left = vb::CLng(xBinned - half);
    r.top = vb::CLng(yBinned - half);
    r.width = r.height = vb::CLng(frameWidth / bin);
    return r;
}

float ChipCentreInRectangle(float measured, int32_t origin, int16_t bin) {
    return (measured + static_cast<float>(origin)) * static_cast<float>(bin);
}

ExtendedTime GetExtendedTime(double currentSec, double multiplier, double maxSec) {
    ExtendedTime t;
    t.exposureSec = vb::RoundHalfEven(currentSec * multiplier * 100) / 100;
    // Equality counts as reaching the cap: 5 s x 2 with a 10 s maximum gives 10 s and capped true.
    if (!(t.exposureSec < maxSec)) {  // a product that is no number too
        t.exposureSec = maxSec;
        t.capped = true;
    }
    return t;
}

float ExtendedExposureMultiplier(float setting) {
    return setting >= 1 ? setting : 2.0f;  // NaN too
}

std::optional<double> StartPositionForHFD(double bestFocus, double startHFD, double slope,
                                          double pid, Direction direction) {
    // A zero slope would divide by zero; the caller gets no position.
    if (slope == 0) return std::nullopt;
    // Example: best focus 1000, HFD 10, slope 0.02, PID 40: In gives 1000 + 500 + 20 = 1520; Out
    // with slope -0.02 gives 1000 - 500 - 20 = 480.
    return direction == Direction::In ? bestFocus + startHFD / slope + pid / 2
                                      : bestFocus + startHFD / slope - pid / 2;
}

ApproachStep ApproachToNearFocus(float hfr, float nf, double slope, double position,
                                 double minTravel, double maxTravel) {
    ApproachStep s;
    if (hfr == 0) return s;  // nothing measured: no move, no decision
    s.move = true;
    const float twiceNf = 2 * nf;
    // Three bands by HFR: below nf the move is 1.25 times the difference, at least 1 / slope; from
    // nf to 2 nf the whole difference; beyond 2 nf half of it.
    if (hfr < nf) {
        s.expectLargerHFR = true;
        // Example: hfr 2, nf 3, slope 0.05: 1.25 x 1 / 0.05 = 25.
        s.increment = 1.25 * (nf - hfr) / slope;
        if (SmallerThanOneStep(s.increment, slope)) s.increment = 1 / slope;
        s.increaseFrame = true;
    } else if (hfr <= twiceNf) {
        s.atNearFocus = true;
        s.increment = (nf - hfr) / slope;
        const double oneStepTo = position + 1 / slope;
        // The 1 / slope move replaces a smaller one only when it keeps the position inside the
        // travel; otherwise the small increment stays and atNearFocus holds.
        if (SmallerThanOneStep(s.increment, slope) && oneStepTo >= minTravel &&
            oneStepTo <= maxTravel) {
            s.increment = 1 / slope;
            s.expectLargerHFR = true;
            s.atNearFocus = false;
        }
    } else {
        // Example: hfr 10, nf 3, slope 0.05: 0.5 x (3 - 10) / 0.05 = -70.
        s.increment = 0.5 * (nf - hfr) / slope;
    }
    return s;
}

double CrossingCorrection(float hfr, float nf, double slope) {
    // Example: hfr 2, nf 3, slope 0.05: (2 + 6) / 0.05 = 160.
    return (hfr + 2.0 * nf) / slope;
}

ApproachStep ApproachToStartHFD(float hfr, float nf, float sh, double slope) {
    ApproachStep s;
    if (hfr == 0) return s;
    s.move = true;
    const float oneAndHalfSh = 1.5f * sh;
    // Bands: below nf, from nf up to sh, from sh up to 1.5 sh, and beyond; the first two expect
    // the HFR to grow and widen the frame.
    s.increment = (sh - hfr) / slope;
    if (hfr < nf) {
        s.expectLargerHFR = true;
        if (SmallerThanOneStep(s.increment, slope)) s.increment = 1 / slope;
        s.increaseFrame = true;
    } else if (hfr < sh) {
        s.expectLargerHFR = true;
        s.atStartHFD = true;
        // Here an increment of exactly 1 / slope is replaced too, and the run no longer counts as
        // at the start HFD.
        if (NotLargerThanOneStep(s.increment, slope)) {
            s.increment = 1 / slope;
            s.atStartHFD = false;
        }
        s.increaseFrame = true;
    } else if (hfr < oneAndHalfSh) {
        s.atStartHFD = true;
        if (NotLargerThanOneStep(s.increment, slope)) {
            s.increment = 1 / slope;
            s.expectLargerHFR = true;
            s.atStartHFD = false;
        }
    } else {
        // Example: hfr 12, sh 6, slope 0.05: 0.5 x (6 - 12) / 0.05 = -60.
        s.increment = 0.5 * (sh - hfr) / slope;
        if (NotLargerThanOneStep(s.increment, slope)) {
            s.increment = 1 / slope;
            s.expectLargerHFR = true;
        }
    }
    return s;
}

double StartHFDCrossingCorrection(float hfr, float sh, double slope) {
    // Example: hfr 8, sh 6, slope 0.05: 1.5 x 2 / 0.05 + 12 / 0.05 = 60 + 240 = 300.
    return 1.5 * (hfr - sh) / slope + 2.0 * sh / slope;
}

ApproachStep MoveOntoStartHFD(float hfr, float sh, double slope) {
    ApproachStep s;
    if (hfr == 0) return s;
    const float oneAndHalfSh = 1.5f * sh;
    if (hfr <= oneAndHalfSh) {
        s.increment = (sh - hfr) / slope;
        // Within 1 / slope of the start HFR the phase ends with no move; no increment here is
        // raised to 1 / slope.
        if (NotLargerThanOneStep(s.increment, slope)) {
            s.atStartHFD = true;
            s.done = true;
            return s;
        }
        // A move from at or above sh still counts as at the start HFD; from below it, not.
        s.atStartHFD = hfr >= sh;
        s.move = true;
    } else {
        s.increment = 0.5 * (sh - hfr) / slope;
        s.move = true;
    }
    return s;
}

ApproachStep MoveToNearFocus(float hfr, float nf, double slope) {
    ApproachStep s;
    if (hfr == 0) return s;
    const float twiceNf = 2 * nf;
    if (hfr < nf) {
        s.increment = 2.0 * (nf - hfr) / slope;
        // The doubled increment is rounded as the move would be; when that gives no step, near
        // focus counts as reached without moving.
        if (WholeSteps(s.increment) == 0) {
            s.atNearFocus = true;
            return s;
        }
        if (SmallerThanOneStep(s.increment, slope)) s.increment = 1 / slope;
        s.move = true;
    } else if (hfr <= twiceNf) {
        s.increment = (nf - hfr) / slope;
        s.atNearFocus = true;
        // Between nf and 2 nf a move is made only beyond half of 1 / slope; a smaller increment
        // leaves atNearFocus set with move false.
        s.move = std::fabs(s.increment) > std::fabs(0.5 / slope);
    } else {
        s.increment = 0.5 * (nf - hfr) / slope;
        s.move = true;
    }
    return s;
}

int16_t TargetStarSubFrameWidth(float starSize, int16_t bin) {
    // Example: size 10, bin 2: CInt(10 + 20) = 30, doubled to 60; the doubling is done in 64 bits
    // and checked against 16.
    return vb::CheckedInt16(2 * static_cast<int64_t>(vb::CInt(2.0 * starSize / bin + 20)));
}

int16_t MeasurementSubFrameWidth(float starSize, int16_t bin) {
    // Example: size 10, bin 1: 6 x 10 + 20 = 80.
    return vb::CInt(kMeasurementWidthPerStarSize * starSize / bin + 20);
}

int16_t ScaledWidth(int16_t width, double factor) {
    return vb::CInt(width * factor);
}

int32_t WholeSteps(double steps) {
    return vb::CLng(steps);
}

SlopeSize SizeOfSlope(double slope) {
    // Example: slope 2 gives 0.5 and slope 4 gives 0.25, both TooSteep; slope 1e-10 gives 1e10,
    // TooShallow.
    const double oneStep = std::fabs(1 / slope);
    // Half a step rounds to no step (halves to even), as WholeSteps rounds.
    if (oneStep <= 0.5) return SlopeSize::TooSteep;
    if (oneStep > kMaxFocuserTravelSteps) return SlopeSize::TooShallow;
    return SlopeSize::Usable;
}

bool InterceptWithinTravel(double pid) {
    return pid >= 0 && pid <= kMaxFocuserTravelSteps;
}

double BestFocusEstimate(double position, float hfr, double slope, double pid) {
    // Example: position 1500, hfr 5, slope 0.02, PID 40: 1500 - 250 + 20 = 1270; with slope -0.02:
    // 1500 + 250 - 20 = 1730.
    if (slope > 0) return position - hfr / slope + pid / 2;
    if (slope < 0) return position - hfr / slope - pid / 2;
    return 0;
}

int32_t PostFocusImageCount(int32_t setting) {
    return setting < 1 ? 1 : setting;
}

std::string PadTo(const std::string& text, int width) {
    if (static_cast<int>(text.size()) >= width) return text;
    return text + std::string(static_cast<size_t>(width) - text.size(), ' ');
}

std::string SampleLine(int32_t position, float hfr, double meanBestFocus, float x, float y,
                       int32_t totalFlux) {
    const std::string sep = "  ,  ";
    // The HFD is twice the HFR: hfr 1.5 gives 3.00, padded with one blank to five characters.
    return std::to_string(position) + sep + PadTo(vb::Format(2.0 * hfr, "0.00"), 5) + sep +
           vb::Format(meanBestFocus, "0") + sep + vb::Format(x, "0") + sep + vb::Format(y, "0") +
           sep + std::to_string(totalFlux);
}

int32_t FocusTimeSeconds(double startJd, double endJd) {
    // Julian dates count days: 0.001 days is 86.4 s, which rounds to 86.
    return vb::CLng((endJd - startJd) * 24 * 3600);
}

std::string TemperatureLogLine(float startTempC, int32_t bestFocus, float hfr, float x, float y,
                               int32_t totalFlux) {
    // The HFR is doubled to an HFD here too, as in SampleLine.
    return vb::Format(startTempC, "#0.0") + " @ " + std::to_string(bestFocus) + " " +
           vb::Format(2.0 * hfr, "0.00") + " " + vb::Format(x, "0") + " " + vb::Format(y, "0") +
           " " + std::to_string(totalFlux);
}

}  // namespace focuscore

// The same rule as focuscore::SubFrameOrigin, at global scope.
int32_t SubFrameOrigin(double centreBinned, int16_t width) {
    return vb::CLng(vb::RoundHalfEven(centreBinned) - width / 2.0);
}
