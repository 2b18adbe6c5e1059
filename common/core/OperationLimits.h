#pragma once
// The waits the program asks of the camera and the mount, and their ranges: a setting beyond
// them would hold an operation for longer than any night, with only Stop to end it, and an
// exposure below the least would be no exposure at all. Beside them the AcquireStar angles,
// whose use holds them to a range of their own. Each range is the one bound of its value
// wherever it comes in: typed, written by a client, loaded from a System file, read from the
// settings store, and where the operation exposes, settles or uses it.

namespace kvlimits {

// An exposure, the focus exposure and the pointing exposure alike (seconds).
constexpr double kLongestExposureSeconds = 3600;
// Below it the main window's two decimals would show an exposure of no time (seconds).
constexpr double kLeastExposureSeconds = 0.005;
// The settling time after a slew (seconds).
constexpr int kLongestSettleSeconds = 600;

// A value's range, and what a value that is no number at all becomes.
struct Range {
    double least;
    double most;
    double fallback;
};

// The focus exposure of the main window's "Exp (sec)" box; the System file's default.
constexpr Range kFocusExposure{kLeastExposureSeconds, kLongestExposureSeconds, 0.11};
// The AcquireStar pointing exposure ("AcquireSolveExposure"); the sequence's default.
constexpr Range kPointingExposure{kLeastExposureSeconds, kLongestExposureSeconds, 10};
// The longest exposure of the dim-star lengthening ("DimStarDetectionMaximumExposure"); the
// System file's default.
constexpr Range kDimStarMaximumExposure{kLeastExposureSeconds, kLongestExposureSeconds, 32};
// The factor of each dim-star lengthening ("DimStarDetectionExposureMultiplier"): a larger one
// lengthens the least exposure beyond the longest at its first step, so the most changes no run.
// Below 1 the operations take 2, the default, as they always have; that is left to them.
constexpr Range kDimStarExposureMultiplier{1, kLongestExposureSeconds / kLeastExposureSeconds, 2};
// The AcquireStar settling time after each slew ("AcquireSettleTime"): 0 is no settling.
constexpr Range kSettleTime{0, kLongestSettleSeconds, 0};
// The lowest altitude of the AcquireStar star search ("AcquireMinAltitude", degrees): the
// search's centre never goes past the zenith, and below the horizon there is no star to
// acquire. The search's default.
constexpr Range kMinAltitude{0, 90, 45};
// The largest pointing error that ends the AcquireStar refinement, in arc minutes
// ("AcquirePositionReturnSlewError"): no error is below none, and none is larger than half the
// sky's circle, so a larger setting accepts every pointing as that one does. The refinement's
// default.
constexpr Range kReturnSlewError{0, 180 * 60, 1};

constexpr bool InRange(const Range& range, double value) {
    return value >= range.least && value <= range.most;  // false for NaN
}

// The value itself when it is in its range, else the nearest end; NaN has no nearest end and
// becomes the fallback.
constexpr double IntoRange(const Range& range, double value) {
    if (value != value) return range.fallback;
    if (value < range.least) return range.least;
    if (value > range.most) return range.most;
    return value;
}

}  // namespace kvlimits
