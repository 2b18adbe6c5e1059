// The sky level estimate: mean, median and mode of whole-number sky values with iterative
// rejection of outliers, every sum and mean a 32-bit whole number.

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/vb/core/CoreLog.h"
#include "starmeasure/core/modHFR.h"

namespace starmeasure {

namespace {

constexpr int32_t kMinSkyValues = 20;  // fewer values give no usable statistics
constexpr int kMaxSkyPasses = 30;

// Whole number, halves to even, 32-bit.
int32_t Whole(double v) {
    return vb::CLng(v);
}
int32_t Add32(int32_t a, int64_t b) {
    return vb::CheckedInt32(static_cast<int64_t>(a) + b);
}

// The sorted sky and the running sums of the accepted range lowLimit + 1 ... highLimit, as
// deviations from skyMid.
struct SkyRange {
    std::vector<int32_t> sky;
    int32_t skyMid = 0;
    int32_t lowLimit = 0, highLimit = 0;
    int32_t s1 = 0, s2 = 0;

    int32_t At(int64_t k) const {
        if (k < 0 || k >= static_cast<int64_t>(sky.size()))
            vb::RaiseRuntimeError(vb::kErrSubscript);
        return sky[static_cast<size_t>(k)];
    }
    int32_t Last() const { return static_cast<int32_t>(sky.size()) - 1; }

    // Adds (sign +1) or removes (-1) the values first ... last from the sums.
    void Change(int32_t first, int32_t last, int sign) {
        if (first > last) return;
        std::vector<int32_t> dev, sq;
        for (int32_t k = first; k <= last; ++k) {
            const int32_t d = vb::CheckedInt32(static_cast<int64_t>(At(k)) - skyMid);
            dev.push_back(d);
            sq.push_back(vb::CheckedInt32(static_cast<int64_t>(d) * d));
        }
        s1 = Add32(s1, sign * static_cast<int64_t>(SumArray(dev)));
        s2 = Add32(s2, sign * static_cast<int64_t>(SumArray(sq)));
    }

    // Moves the lower limit to the cut; true when it moved.
    bool MoveLowerLimit(int32_t cut1) {
        const bool up = At(lowLimit + 1) >= cut1;
        if (up && (lowLimit == -1 || At(std::max(lowLimit, 0)) < cut1)) return false;
        int32_t k = lowLimit;
        const auto found = [&](int32_t i) { return At(i) <= cut1 && cut1 <= At(i + 1); };
        if (up) {
            do --k;
            while (k > -1 && !found(k));
            Change(k + 1, lowLimit, +1);
        } else {
            do ++k;
            while (!found(k));
            Change(lowLimit + 1, k, -1);
        }
        lowLimit = k;
        return true;
    }

    // Moves the upper limit to the cut; true when it moved.
    bool MoveUpperLimit(int32_t cut2) {
        const bool down = At(highLimit) <= cut2;
        if (down && (highLimit == Last() || At(std::min(highLimit + 1, Last())) > cut2))
            return false;
        int32_t k = highLimit;
        const auto found = [&](int32_t i) { return At(i) <= cut2 && cut2 <= At(i + 1); };
        if (down) {
            do ++k;
            while (k < Last() && !found(k));
            Change(highLimit + 1, k, +1);
        } else {
            do --k;
            while (!found(k));
            Change(k + 1, highLimit, -1);
        }
        highLimit = k;
        return true;
    }
};

// Mean (whole, back in sky units) and sigma of the accepted range; false when the range is
// empty or its variance negative.
bool MeanAndSigma(const SkyRange& r, int32_t& mean, double& sigma) {
    const int32_t m = r.highLimit - r.lowLimit;
    if (m == 0) return false;
    const int32_t devMean = Whole(static_cast<double>(r.s1) / m);
    const double variance = static_cast<double>(r.s2) / m - static_cast<double>(devMean) * devMean;
    if (variance < 0) return false;
    sigma = std::sqrt(variance);
    mean = Add32(devMean, r.skyMid);
    return true;
}

double ModeOf(int32_t median, int32_t mean) {
    return median < mean ? 3.0 * median - 2.0 * mean : static_cast<double>(mean);
}

}  // namespace

int32_t SumArray(const std::vector<int32_t>& values) {
    int32_t sum = 0;
    for (int32_t v : values) sum = Add32(sum, v);
    return sum;
}

void EstimateSkyBackgroundOf(std::vector<int32_t> values, SkyEstimate& result) {
    const auto fail = [&result] {
        result.sigma = -1;
        result.skew = 0;
    };
    const int32_t n = static_cast<int32_t>(values.size());
    if (n <= kMinSkyValues) {
        vb::CoreLog("ERROR -Input vector must contain at least " + std::to_string(kMinSkyValues) +
                    " elements");
        return fail();
    }

    // Sorted sky, its middle and the symmetric range around it.
    SkyRange r;
    r.sky = std::move(values);
    std::sort(r.sky.begin(), r.sky.end());
    r.skyMid = Whole(0.5 * r.At(Whole(n / 2.0)) + 0.5 * r.At(Whole((n - 1) / 2.0)));
    const int32_t halfWidth = Whole(std::min(static_cast<double>(r.sky.back()) - r.skyMid,
                                             static_cast<double>(r.skyMid) - r.sky.front()));
    const auto firstIn = std::lower_bound(r.sky.begin(), r.sky.end(), r.skyMid - halfWidth);
    const auto pastLast = std::upper_bound(r.sky.begin(), r.sky.end(), r.skyMid + halfWidth);
    r.lowLimit = static_cast<int32_t>(firstIn - r.sky.begin()) - 1;
    r.highLimit = static_cast<int32_t>(pastLast - r.sky.begin()) - 1;
    r.Change(r.lowLimit + 1, r.highLimit, +1);

    // First estimate.
    const int32_t median0 = Whole((r.At(Whole((r.lowLimit + r.highLimit + 1) / 2.0)) +
                                   r.At(Whole((r.lowLimit + r.highLimit) / 2.0 + 1))) *
                                  0.5);
    int32_t mean = 0;
    double sigma = 0;
    if (!MeanAndSigma(r, mean, sigma)) return fail();
    result.skyMode = ModeOf(median0, mean);

    // Reject outliers until the limits settle.
    for (int pass = 1;; ++pass) {
        if (pass > kMaxSkyPasses) return fail();
        const int32_t m = r.highLimit - r.lowLimit;
        if (m < kMinSkyValues) {
            vb::CoreLog("ERROR - Too few (" + std::to_string(m) +
                        ") valid sky elements, unable to compute sky");
            return fail();
        }
        const double L = std::log10(static_cast<double>(m));
        const double factor = std::max(2.0, (-0.1042 * L + 1.1695) * L + 0.8895);
        const int32_t cut = Whole(std::max(
            1.5,
            static_cast<double>(Whole(factor * sigma + 0.5 * std::fabs(mean - result.skyMode)))));
        const int32_t cut1 = Whole(result.skyMode - cut), cut2 = Whole(result.skyMode + cut);

        const bool lowMoved = r.MoveLowerLimit(cut1);
        const bool highMoved = r.MoveUpperLimit(cut2);
        if (!MeanAndSigma(r, mean, sigma)) return fail();

        double sum = 0;
        const int32_t from = Whole((r.lowLimit + r.highLimit - 8) / 2.0);
        const int32_t to = Whole((r.lowLimit + r.highLimit + 11) / 2.0);
        for (int32_t j = from; j <= to; ++j) sum += r.At(j);
        const int32_t median = Whole(sum / (to - from + 1));
        result.skyMode = ModeOf(median, mean);
        if (!lowMoved && !highMoved) break;
    }
    result.sigma = sigma;
    result.skew = (mean - result.skyMode) / std::max(1.0, sigma);
}

}  // namespace starmeasure
