// The hyperbola model of a V-curve and its damped fit.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/vb/core/VbError.h"
#include "tests/starmeasure/CoreTestHelpers.h"
#include "tests/vcurve/VCurveTestPoints.h"
#include "vcurve/core/HyperbolaFit.h"

using namespace vcurve;
using kvtest::ErrorNumberOf;

TEST(HyperbolaModel, ValueAtTheApexFollowsTheSignOfTheSlope) {
    struct Case {
        std::string name;
        double apexHFR, slope, position, want;
    };
    const std::vector<Case> cases = {
        {"rising V gives the apex radius", 1.5, 0.02, 100, 1.5},
        {"a negative apex radius still gives its size", -1.5, 0.02, 100, 1.5},
        {"falling V gives the negative radius", 1.5, -0.02, 100, -1.5},
        {"flat model is 0 at the apex", 1.5, 0.0, 100, 0.0},
        {"flat model is 0 far away too", 1.5, 0.0, 90000, 0.0},
        // 0.05 * sqrt(20^2 + 100^2) = 0.05 * 101.98039...
        {"off the apex", 1.0, 0.05, 0, 0.05 * std::sqrt(400.0 + 10000.0)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(HyperbolaHFR(c.position, 100, c.apexHFR, c.slope), c.want, 1e-12) << c.name;
}

TEST(HyperbolaModel, ResidualsAreMeasuredMinusModel) {
    const HyperbolaParams h{100, 1, 0.05};
    const VCurvePoints pts = {{0, 5}, {100, 1.5f}, {200, 5}};
    const double off = 5 - 0.05 * std::sqrt(10400.0);
    EXPECT_NEAR(GetSinglePointHyperbolaResidual(pts, 1, h), 0.5, 1e-12);
    EXPECT_NEAR(GetSinglePointHyperbolaResidual(pts, 2, h), off, 1e-12);
    EXPECT_NEAR(SumOfSquaredResiduals(pts, h), 2 * off * off + 0.25, 1e-12);
    EXPECT_EQ(ErrorNumberOf([&] { GetSinglePointHyperbolaResidual(pts, 3, h); }), 9);
}

TEST(HyperbolaModel, OverflowRaisesInsteadOfPassingInfinityOn) {
    const HyperbolaParams huge{0, 1e200, 1e-200};
    EXPECT_EQ(ErrorNumberOf([&] { HyperbolaHFR(0, huge); }), 6);
    EXPECT_EQ(ErrorNumberOf([&] { SumOfSquaredResiduals({{0, 1}}, {0, 1, 1e200}); }), 0);
    EXPECT_EQ(ErrorNumberOf([&] { SumOfSquaredResiduals({{1000, 1}}, {0, 1, 1e200}); }), 6);
}

TEST(HyperbolaFit, KnownAnswers) {
    // Three points: the guess is the lowest point as apex and the line from there to the
    // first highest point; the true curve through them has slope sqrt(24) / 100.
    const VCurvePoints three = {{0, 5}, {100, 1}, {200, 5}};
    const HyperbolaParams guess = InitialHyperbolaGuess(three);
    EXPECT_EQ(guess.apexPosition, 100);
    EXPECT_EQ(guess.apexHFR, 1);
    EXPECT_DOUBLE_EQ(guess.slope, 0.05);

    const HyperbolaFitResult fit = FitHyperbola(three);
    EXPECT_LT(fit.error, SumOfSquaredResiduals(three, guess));
    EXPECT_EQ(fit.farLeft, 0);
    EXPECT_EQ(fit.farRight, 200);
    EXPECT_NEAR(fit.params.apexPosition, 100, 1.0);
    const double trueSlope = std::sqrt(24.0) / 100;
    EXPECT_LT(std::fabs(fit.params.slope - trueSlope), std::fabs(guess.slope - trueSlope));

    // Two points are no fit: every figure 0, no error.
    const HyperbolaFitResult two = FitHyperbola({{0, 5}, {100, 1}});
    EXPECT_EQ(two.params.apexPosition, 0);
    EXPECT_EQ(two.params.apexHFR, 0);
    EXPECT_EQ(two.params.slope, 0);
    EXPECT_EQ(two.farLeft, 0);
    EXPECT_EQ(two.farRight, 0);
    EXPECT_EQ(two.error, 0);

    // Equal radii: highest and lowest are the same point, so the first slope has no run.
    const VCurvePoints flat = {{0, 3}, {10, 3}, {20, 3}, {30, 3}, {40, 3}};
    EXPECT_EQ(ErrorNumberOf([&] { FitHyperbola(flat); }), 11);
}

TEST(HyperbolaFit, GuessTakesTheFirstOfEqualExtremes) {
    // Highest radius 6 at 0 and 400; lowest 1 at 200 and 300.
    const VCurvePoints pts = {{0, 6}, {100, 2}, {200, 1}, {300, 1}, {400, 6}};
    const HyperbolaParams g = InitialHyperbolaGuess(pts);
    EXPECT_EQ(g.apexPosition, 200);
    EXPECT_DOUBLE_EQ(g.slope, 6.0 / 200);
}

TEST(HyperbolaDescent, StopRules) {
    // Scripted errors, one per call; after the script the last value repeats.
    struct Case {
        std::string name;
        DescentStop stop;
        std::vector<double> errors;
        int wantCalls;
        double wantError;
    };
    const std::vector<Case> cases = {
        {"a rise stops and steps back", DescentStop::OnRise, {5, 4, 6}, 3, 5},
        {"equal stops the slope's descent", DescentStop::OnRiseOrEqual, {5, 4, 5}, 3, 5},
        {"equal does not stop the others", DescentStop::OnRise, {5, 4, 5, 4, 6}, 5, 5},
    };
    for (const Case& c : cases) {
        size_t calls = 0;
        std::vector<double> seen;
        double q = 10;
        const double err = DescendOneParameter(q, 1, c.stop, [&](double v) {
            seen.push_back(v);
            const double e = c.errors[std::min(calls, c.errors.size() - 1)];
            ++calls;
            return e;
        });
        EXPECT_EQ(static_cast<int>(calls), c.wantCalls) << c.name;
        EXPECT_EQ(err, c.wantError) << c.name;
        // The value tested last was rejected; the one before it is kept.
        EXPECT_EQ(q, seen[seen.size() - 3]) << c.name;
    }
}

TEST(HyperbolaDescent, StillImprovingAfterTheLastUpdateKeepsItUntested) {
    // E(q) = q with a unit step: every update is q <- 0.99 q, and the error always falls.
    double q = 1000;
    int calls = 0;
    const double err = DescendOneParameter(q, 1, DescentStop::OnRise, [&](double v) {
        ++calls;
        return v;
    });
    EXPECT_EQ(calls, 2 * kDescentUpdates);
    EXPECT_NEAR(q, 1000 * std::pow(0.99, 100), 1e-9);   // the 101st value
    EXPECT_NEAR(err, 1000 * std::pow(0.99, 99), 1e-9);  // the error of the 100th
}

TEST(HyperbolaDescent, TheSlopeStopsOnAnUnchangedErrorAndTheApexPositionDoesNot) {
    // All points at the apex with apex radius 0: the model is 0 there whatever the slope.
    const VCurvePoints atApex = {{100, 1}, {100, 2}};
    HyperbolaParams h{100, 0, 0.5};
    EXPECT_EQ(MinimizeSlopeError(atApex, h), 5);
    EXPECT_EQ(h.slope, 0.5);

    // A flat model is 0 wherever its apex is, so the position's error never changes; the
    // descent keeps moving it through all its updates.
    HyperbolaParams flat{100, 1, 0};
    EXPECT_EQ(MinimizeApexPositionError(atApex, flat), 5);
    EXPECT_LT(flat.apexPosition, -1e99);
}

TEST(HyperbolaFit, FindsASeededNoisyHyperbola) {
    const kvtest::TrueHyperbola truth{5000, 2, 0.01};
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        const VCurvePoints pts = kvtest::NoisyVCurve(truth, 3500, 100, 31, 0.1, seed);
        const HyperbolaFitResult fit = FitHyperbola(pts);
        EXPECT_NEAR(fit.params.apexPosition, 5000, 10) << "seed " << seed;
        EXPECT_NEAR(fit.params.slope, 0.01, 0.01 * 0.02) << "seed " << seed;
        EXPECT_EQ(fit.farLeft, 3500);
        EXPECT_EQ(fit.farRight, 6500);
    }
}

TEST(HyperbolaFit, SettlesFromAFarGuessWhenTheLowestPointsAreMissing) {
    // A run's points on an exact curve with the six round the apex set aside, as the cleaning
    // does when the points scatter little: the first guess is then a branch point 144 steps
    // from the apex, and four rounds of the damped descents leave the apex radius at more
    // than twice its value and the slope several percent low.
    const HyperbolaParams truth{5000, 1.35, 0.035};
    VCurvePoints pts;
    for (int32_t x = 4394; x <= 5654; x += 42)
        if (x < 4890 || x > 5110) pts.push_back({x, static_cast<float>(HyperbolaHFR(x, truth))});
    const HyperbolaFitResult fit = FitHyperbola(pts);
    // (Four rounds: apex radius 2.95, slope 0.03385, error 2.9.)
    EXPECT_NEAR(fit.params.apexPosition, 5000, 0.5);
    EXPECT_NEAR(fit.params.apexHFR, 1.35, 0.1);
    EXPECT_NEAR(fit.params.slope, 0.035, 0.035 * 0.003);
    EXPECT_LT(fit.error, 0.01);
}
