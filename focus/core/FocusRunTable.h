#pragma once
// The sample table of a focus run (FocusRunData): one column per near-focus sample from 1,
// with the sample's HFR, its best-focus estimate, the running mean after it, and the size
// of the mean's change (-999 for the first two columns). The convergence test and the skew
// test read it; the focus plot and histogram draw it.

#include <cstdint>
#include <optional>
#include <vector>

namespace focuscore {

inline constexpr float kNoChange = -999;

struct FocusSample {
    float hfr = 0;             // row 1, pixels
    int32_t estimate = 0;      // row 2, whole steps
    int32_t mean = 0;          // row 3, whole steps
    float change = kNoChange;  // row 4
};

class FocusRunTable {
  public:
    // Back to the single empty column 0.
    void Clear() { samples_.clear(); }
    // The highest column index: the number of samples.
    int32_t Columns() const { return static_cast<int32_t>(samples_.size()); }
    bool Empty() const { return samples_.empty(); }
    // Column k, 1 to Columns().
    const FocusSample& At(int32_t column) const {
        return samples_.at(static_cast<size_t>(column - 1));
    }
    FocusSample& At(int32_t column) { return samples_.at(static_cast<size_t>(column - 1)); }
    // Appends a column; the estimate and the mean are rounded to whole steps.
    void Append(float hfr, double estimate, double mean);
    // Rows 1 to 3 of an existing column; row 4 keeps its value.
    void Replace(int32_t column, float hfr, double estimate, double mean);
    const std::vector<FocusSample>& Samples() const { return samples_; }

  private:
    std::vector<FocusSample> samples_;
};

// The convergence test on the highest column: fills its row 4, and answers whether the
// last `samples` means span at most `steps` (nothing while there are not more columns than
// `samples`, or fewer than 3).
std::optional<bool> ConvergenceTest(FocusRunTable& table, int16_t samples, int16_t steps);

// The skew test's look at row 1: the mean and skewness of the HFRs and the first column
// farthest from the mean. Skew and outlier are nothing with fewer than two columns.
struct SkewLook {
    float meanHFR = 0;
    float skew = 0;
    int32_t outlierColumn = 0;
};
SkewLook LookAtSkew(const FocusRunTable& table);

// The running mean of best-focus estimates.
struct RunningMean {
    double accumulated = 0;
    int32_t count = 0;
    double Add(double estimate) {
        accumulated += estimate;
        ++count;
        return Mean();
    }
    double Mean() const { return count > 0 ? accumulated / count : 0; }
};

}  // namespace focuscore
