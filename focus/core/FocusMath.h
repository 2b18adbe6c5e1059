#pragma once
// The focus engine's arithmetic, free of Qt and of any device: sub-frames kept on the chip,
// dim-star exposure lengthening, the start position from a start HFD, the moves of the
// approach to near focus, the best-focus estimate and the sample line.
//
// Units: positions and increments in focuser steps; HFR (half-flux radius) and HFD in
// pixels; FocusSlope in HFR per step, signed by its V-curve branch (negative on the left);
// sub-frame centres and widths in binned pixels, chip sizes and chip centres in unbinned
// pixels; exposures in seconds.

#include <cstdint>
#include <optional>
#include <string>

namespace focuscore {

// ---- Sub-frames ----

struct Chip {
    int32_t widthPx = 0;  // unbinned
    int32_t heightPx = 0;
};

// A square sub-frame of `width` binned pixels centred on (xCenter, yCenter), binned pixels.
struct SubFrame {
    int16_t width = 0;
    float xCenter = 0;
    float yCenter = 0;
};

// Keeps a sub-frame on the chip: at least 16 px wide, never wider than the chip at its
// binning, and shifted (not clipped) back onto the chip where it overlaps an edge.
SubFrame CheckSubFrameWidthBeyondChipEdge(const Chip& chip, SubFrame frame, int16_t bin);

// The first column (or row) of a sub-frame of `width` binned pixels centred on
// `centreBinned`, as the exposure asks the camera for it: round(round(centre) - width / 2),
// halves to even.
int32_t SubFrameOrigin(double centreBinned, int16_t width);
// The centre on the chip (unbinned) of a star measured at `measured` inside that sub-frame:
// (origin + measured) x bin, from the origin exposed (an odd width's half pixel is not lost).
// The same rule serves every binning.
float ChipCentreOfMeasurement(double centreBinned, int16_t width, float measured, int16_t bin);

// The sub-frame width the first star search suggests for a star of `starSize` pixels (at
// the search's binning): 2 x (2 x size / bin + 20).
int16_t TargetStarSubFrameWidth(float starSize, int16_t bin);
// The width of a sub-frame measurement: k x size / bin + 20. The star measurement's size
// (its flux nook) is about 1.4 half-flux radii; it measures the star within three to four
// and a half half-flux radii and fits the sky in a ring beyond, so the frame spans about
// five half-flux diameters (k = 6): a star the size of the last one, or a little larger
// after a move, is measured on the first exposure, not after a wider one.
inline constexpr double kMeasurementWidthPerStarSize = 6;
int16_t MeasurementSubFrameWidth(float starSize, int16_t bin);
// A width times a factor, as a whole number (2.5 for a growing star, 2 at an edge).
int16_t ScaledWidth(int16_t width, double factor);

// ---- Select and focus ----

// A rectangle of the camera chip in binned pixels.
struct Rectangle {
    int32_t left = 0, top = 0, width = 0, height = 0;
};
// The square select-and-focus measures: frameWidth unbinned pixels (frameWidth / bin binned)
// around (xBinned, yBinned), binned pixels at bin. Each value is rounded on its own, halves
// to even.
Rectangle RectangleAround(double xBinned, double yBinned, double frameWidth, int16_t bin);
// The chip centre (unbinned) of a star measured at `measured` in a rectangle whose edge is
// at `origin`: (measured + origin) x bin.
float ChipCentreInRectangle(float measured, int32_t origin, int16_t bin);

// ---- Dim stars ----

struct ExtendedTime {
    double exposureSec = 0;
    bool capped = false;  // reached the longest dim-star exposure
};
// One lengthening step: current x multiplier to the hundredth (halves to even), capped; a
// product that is no number is capped too.
ExtendedTime GetExtendedTime(double currentSec, double multiplier, double maxSec);
// The factor in use: the setting, or 2 when it is below 1 or no number.
float ExtendedExposureMultiplier(float setting);
// A star is bright enough when its flux reaches the minimum (equal counts).
inline bool FluxIsEnough(int32_t totalFlux, int32_t minimumFlux) {
    return totalFlux >= minimumFlux;
}

// ---- Start position ----

enum class Direction { In, Out };
// The position where the branch of the approach direction reaches the start HFD: best focus
// + HFD / right slope + PID / 2 going in, best focus + HFD / left slope - PID / 2 going out;
// nothing for a zero slope.
std::optional<double> StartPositionForHFD(double bestFocus, double startHFD, double slope,
                                          double pid, Direction direction);

// ---- The approach to near focus ----
// Each rule answers the move (signed steps, unrounded; `move` false when none is made) and
// the flags the run keeps.

struct ApproachStep {
    bool move = false;
    double increment = 0;
    bool expectLargerHFR = false;
    bool atNearFocus = false;
    bool atStartHFD = false;
    bool increaseFrame = false;
    bool done = false;  // the phase ends at once (no move, no measurement)
};

// Start options "Current Pos." and "Position": towards the near-focus HFR nf. A move to
// within one step of near focus is made one step instead, when that step stays inside the
// travel [minTravel, maxTravel].
ApproachStep ApproachToNearFocus(float hfr, float nf, double slope, double position,
                                 double minTravel, double maxTravel);
// The move back after the focuser has crossed focus.
double CrossingCorrection(float hfr, float nf, double slope);

// Start option "HFD", phase one: towards the start HFR sh.
ApproachStep ApproachToStartHFD(float hfr, float nf, float sh, double slope);
// Its crossing correction.
double StartHFDCrossingCorrection(float hfr, float sh, double slope);
// Phase two: onto the start HFR.
ApproachStep MoveOntoStartHFD(float hfr, float sh, double slope);
// The last moves onto near focus.
ApproachStep MoveToNearFocus(float hfr, float nf, double slope);

// Whole steps, halves to even; beyond 32 bits raises Overflow.
int32_t WholeSteps(double steps);

// ---- The V-curve figures a run can use ----

// The farthest any focuser travels, in steps: positions are 32-bit numbers.
inline constexpr double kMaxFocuserTravelSteps = 2147483647.0;

// What a slope's size (HFR per step, either sign) does to the run's moves. Every move is an
// HFR difference over the slope, and the smallest is one step, 1 / slope.
enum class SlopeSize {
    Usable,
    TooSteep,    // one step rounds to no move: the run exposes at one position for ever
    TooShallow,  // one step is beyond any focuser's travel: the moves overflow
};
SlopeSize SizeOfSlope(double slope);

// A PID (steps between the branches' intercepts) that a focuser's travel can hold: 0 up to
// kMaxFocuserTravelSteps. The best focus is placed half of it from a branch.
bool InterceptWithinTravel(double pid);

// ---- Best focus ----

// Where the approach branch reaches HFR 0 from the position, shifted by half the PID towards
// the other branch; 0 for a zero slope.
double BestFocusEstimate(double position, float hfr, double slope, double pid);

// ---- Post-focus images and reports ----

// How many post-focus images to take: the setting, at least 1.
int32_t PostFocusImageCount(int32_t setting);
// The sample line: position, HFD filled with blanks to 5 characters, mean best focus, X, Y and
// flux, joined by "  ,  ".
std::string SampleLine(int32_t position, float hfr, double meanBestFocus, float x, float y,
                       int32_t totalFlux);
inline constexpr const char* kSampleHeader = "Position , HFD , Mean Best Focus , X , Y , Flux";
// Text padded with blanks to `width` characters; a longer text is kept whole.
std::string PadTo(const std::string& text, int width);
// Whole seconds between two Julian dates, halves to even.
int32_t FocusTimeSeconds(double startJd, double endJd);
// The temperature-log line of a completed run (without its time stamp).
std::string TemperatureLogLine(float startTempC, int32_t bestFocus, float hfr, float x, float y,
                               int32_t totalFlux);

}  // namespace focuscore
