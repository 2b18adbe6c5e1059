/*
 * Builds test V-curve point tables: two from fixed HFR tables and three synthetic ones. It also
 * reclassifies rows of a branch table by a low HFR limit and a residual tolerance. A synthetic
 * curve takes its size from SyntheticLayout and its positions from SyntheticPositions. Rows more
 * than three from the centre row then follow the left or right branch line plus noise, and the
 * seven centre rows copy kTestCurveCentreValues. GetUpDownInTolerancePoints leaves state 3 as it
 * is, and GetTempDatapoints keeps only states 1 and 2, so a row LowHFRLimit marks stays out of the
 * selection.
 */
#include "vcurve/core/TestCurves.h"

#include <cmath>

#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"

namespace vcurve {

namespace {

constexpr double kBranchIntercept = 599.495657614641;
constexpr double kBranchSlope = 0.0567664728642122;
constexpr int32_t kRowSpacing = 10;

// n is the last row index (rows 0 to n); c is the centre row, placed at kTestCurveCentrePosition.
struct Layout {
    int32_t n = 0, c = 0;
};

Layout SyntheticLayout(const TestCurveRandom& random, int spread) {
    Layout l;
    // u = 0.5 and spread 51 give n = 25 + 30 = 55 and c = floor(27.5) + 1 = 28, so the rows run
    // from 10566 - 280 = 10286 to 10836. With n at least 30, rows c - 4 and c + 3 always exist.
    l.n = static_cast<int32_t>(vb::Int(random.uniform() * spread)) + 30;
    l.c = static_cast<int32_t>(vb::Int(l.n / 2.0)) + 1;
    return l;
}

VCurvePoints SyntheticPositions(const Layout& l) {
    VCurvePoints points(static_cast<size_t>(l.n) + 1);
    for (int32_t k = 0; k <= l.n; ++k)
        points[static_cast<size_t>(k)].position =
            kTestCurveCentrePosition - kRowSpacing * l.c + kRowSpacing * k;
    return points;
}

// Rows before c take the left line and the rest take the right; the sum with the noise is narrowed
// to float.
float BranchValue(const VCurvePoints& points, int32_t k, int32_t c, double noise) {
    const double x = points[static_cast<size_t>(k)].position;
    return static_cast<float>((k < c ? TestCurveLeftBranch(x) : TestCurveRightBranch(x)) + noise);
}

void SetFixedRow(VCurvePoints& points, int32_t k, int32_t c) {
    // Maps rows c - 3 to c + 3 onto indices 0 to 6, so k must lie in that range.
    points[static_cast<size_t>(k)].hfr = kTestCurveCentreValues[k - c + 3];
}

VCurvePoints FillInOrOut(const TestCurveRandom& random, bool inward,
                         const std::function<void(const VCurvePoints&)>& rowFilled) {
    const Layout l = SyntheticLayout(random, 71);
    VCurvePoints points = SyntheticPositions(l);
    // Drawn once, so every row of the curve shares one noise scale; each scaled draw lies between
    // -p and p.
    const double p = random.percent();
    auto branchRow = [&](int32_t k) {
        points[static_cast<size_t>(k)].hfr =
            BranchValue(points, k, l.c, random.scaled(100, -100, p));
        if (rowFilled) rowFilled(points);
    };
    // In fills from row n down to row 0, and Out from row 0 up. rowFilled fires after each branch
    // row, never after the seven fixed rows, and receives the whole table, with later rows not yet
    // filled.
    if (inward) {
        for (int32_t k = l.n; k >= l.c + 4; --k) branchRow(k);
        for (int32_t k = l.c + 3; k >= l.c - 3; --k) SetFixedRow(points, k, l.c);
        for (int32_t k = l.c - 4; k >= 0; --k) branchRow(k);
    } else {
        for (int32_t k = 0; k <= l.c - 4; ++k) branchRow(k);
        for (int32_t k = l.c - 3; k <= l.c + 3; ++k) SetFixedRow(points, k, l.c);
        for (int32_t k = l.c + 4; k <= l.n; ++k) branchRow(k);
    }
    return points;
}

}  // namespace

VCurvePoints MakeTestVCurveArray2() {
    static const float kHFR[61] = {
        17.3693f, 16.9514f, 16.2733f, 15.6151f, 14.9006f, 14.2701f, 13.8999f, 13.1685f, 12.7829f,
        12.086f,  11.4966f, 11.1306f, 10.4691f, 10.1613f, 9.5505f,  8.6578f,  8.0665f,  7.6355f,
        6.8983f,  6.5995f,  5.899f,   5.2564f,  5.0728f,  4.1094f,  3.829f,   2.9647f,  2.7008f,
        2.2172f,  2.0023f,  1.7015f,  1.6532f,  1.6126f,  1.825f,   2.4099f,  2.683f,   3.3804f,
        4.2905f,  4.3137f,  4.994f,   5.4655f,  6.247f,   6.4661f,  7.3397f,  7.8264f,  8.7096f,
        8.919f,   9.4199f,  10.0773f, 10.8911f, 11.2344f, 11.9428f, 12.4734f, 13.0217f, 13.5893f,
        14.0003f, 14.6956f, 15.5292f, 15.7985f, 16.5583f, 16.8269f, 17.2954f};
    VCurvePoints points;
    for (int32_t k = 0; k <= 60; ++k) points.push_back({10256 + 10 * k, kHFR[k]});
    return points;
}

VCurvePoints MakeTestVCurveArray3() {
    static const double kHFR[31] = {13.606,  13.3171, 11.9236, 11.5606, 9.5839, 8.9702, 7.9367,
                                    7.0963,  6.1196,  5.1259,  4.4374,  4.3438, 2.7099, 2.3359,
                                    1.8962,  1.883,   2.2339,  2.7665,  3.6023, 3.5563, 4.7071,
                                    5.5745,  6.8606,  7.3556,  8.1927,  9.9483, 9.8069, 11.5079,
                                    12.1825, 12.5093, 14.2352};
    VCurvePoints points;
    // Positions fall by 100 per row, so this table runs from the highest position to the lowest;
    // each double is narrowed to float.
    for (int32_t k = 0; k <= 30; ++k)
        points.push_back({5073 - 100 * k, static_cast<float>(kHFR[k])});
    return points;
}

double TestCurveLeftBranch(double position) {
    return kBranchIntercept - kBranchSlope * position;
}

double TestCurveRightBranch(double position) {
    // This is the left line negated, so the two lines are mirror images and reach HFR 0 at the
    // same position.
    return -kBranchIntercept + kBranchSlope * position;
}

VCurvePoints MakeTestVCurveArray(const TestCurveRandom& random) {
    const Layout l = SyntheticLayout(random, 51);
    VCurvePoints points = SyntheticPositions(l);
    const double p = random.percent();
    // The left branch fills rows 0 to c - 4, then come the fixed centre rows, then the right
    // branch. There is no callback, so the table is only seen once it is complete.
    for (int32_t k = 0; k <= l.c - 4; ++k)
        points[static_cast<size_t>(k)].hfr =
            BranchValue(points, k, l.c, random.scaled(100, -100, p));
    for (int32_t k = l.c - 3; k <= l.c + 3; ++k) SetFixedRow(points, k, l.c);
    // The right branch's noise is a tenth of the left's.
    for (int32_t k = l.c + 4; k <= l.n; ++k)
        points[static_cast<size_t>(k)].hfr =
            BranchValue(points, k, l.c, random.scaled(100, -100, p) / 10);
    return points;
}

VCurvePoints MakeTestVCurveArrayIn(const TestCurveRandom& random,
                                   const std::function<void(const VCurvePoints&)>& rowFilled) {
    return FillInOrOut(random, true, rowFilled);
}

VCurvePoints MakeTestVCurveArrayOut(const TestCurveRandom& random,
                                    const std::function<void(const VCurvePoints&)>& rowFilled) {
    return FillInOrOut(random, false, rowFilled);
}

void LowHFRLimit(BranchTable& table, float limit) {
    // Overwrites any earlier state, in-tolerance included; a row exactly at the limit keeps its
    // state.
    for (BranchRow& row : table)
        if (row.hfr < limit) row.state = kStateBelowLowLimit;
}

void GetUpDownInTolerancePoints(BranchTable& table, double tolerance) {
    for (BranchRow& row : table) {
        const bool inside = std::fabs(row.residual) <= tolerance;
        switch (row.state) {
            case kStateUnclassified:
                // An unclassified row outside the tolerance stays 0; only a row already in state 1
                // or 2 can become 2. With residual 0.3 and tolerance 0.2, state 0 stays 0 and
                // state 1 becomes 2.
                row.state = inside ? kStateInTolerance : kStateUnclassified;
                break;
            case kStateInTolerance:
            case kStateOutOfTolerance:
                row.state = inside ? kStateInTolerance : kStateOutOfTolerance;
                break;
            default:
                break;
        }
    }
}

BranchTable GetTempDatapoints(const BranchTable& table) {
    BranchTable result;
    for (const BranchRow& row : table)
        if (row.state == kStateInTolerance || row.state == kStateOutOfTolerance)
            result.push_back(row);
    // An empty selection raises the subscript error instead of returning an empty table.
    if (result.empty()) vb::RaiseRuntimeError(vb::kErrSubscript);
    return result;
}

}  // namespace vcurve
