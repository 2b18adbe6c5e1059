// Retained routines of the V-curve window that nothing in the program calls: earlier forms
// of the fit and their residual measures, the earlier branch-line fits, and the test-curve
// generators with the branch-table states of the earlier residuals analysis. Their
// arithmetic lives in vcurve/core; these give it the window's tables, plot and reports.

#include <cmath>

#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modNightVision.h"
#include "common/modUtility.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "starmeasure/modHFR.h"
#include "vcurve/core/EarlierFits.h"
#include "vcurve/core/EarlierLines.h"
#include "vcurve/core/TestCurves.h"
#include "vcurve/core/VCurveFit.h"
#include "vcurve/frmVCurve.h"

namespace {

// The plot colour of a good point.
constexpr int16_t kGoodPointColor = 2;
// The branch lines end this share of the largest HFR below the axis.
constexpr double kLineEndShare = 0.05;
// The test curves are drawn point by point with this pause.
constexpr double kTestCurveRowSeconds = 0.01;

// Gives the arithmetic in vcurve/core the V-curve window's data, plot and text boxes. Most methods
// forward their arguments, copy the result into reference parameters or the window's tables, and
// redraw the plot. Failures of type vb::VbError are logged and shown through Report, while other
// exceptions pass through. UpdateFitLines carries the most logic: it fits a hyperbola to a sorted
// copy of the data, refines the expected branch slope, fits the two branch lines and writes their
// intercepts, slopes and crossing into the window. The random test-curve generators get the
// program's random functions from ProgramRandom and redraw the plot after each row.
void Report(const QString& text) {
    strErrorMessage = text;
    Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
    Services().AddToLog(strErrorMessage);
}

// Formats a VB-style error report under the given routine label.
QString ErrorText(const vb::VbError& e, const char* label) {
    return QString::fromStdString(vb::ErrorReportText(e, label));
}

// Bundles the program's random functions for the test-curve core. The scaled variant reseeds from
// the clock on every call and receives (high, low) while passing (low, high) on to RandomScaled.
vcurve::TestCurveRandom ProgramRandom() {
    vcurve::TestCurveRandom r;
    r.uniform = [] { return RandomUniform(); };
    r.percent = [] { return RandomPercent(); };
    r.scaled = [](int32_t high, int32_t low, double scale) {
        RandomizeFromClock();
        return RandomScaled(low, high, scale);
    };
    return r;
}

}  // namespace

// ---- Earlier fits ----

void frmVCurve::FitHyperbolaToVCurveOld(const vcurve::VCurvePoints& points, double& apexPosition,
                                        double& apexHFR, double& slope) {
    // The curve is drawn from the first point's position to the last one's, so the order of points
    // sets the drawn span.
    const vcurve::HyperbolaParams h = vcurve::FitHyperbolaOld(points);
    apexPosition = h.apexPosition;
    apexHFR = h.apexHFR;
    slope = h.slope;
    PlotHyperbolaOnVCurve(h.apexPosition, h.apexHFR, h.slope, points.front().position,
                          points.back().position);
}

// Redraws the whole VCurveData plot rather than only the given points; the four plot outputs are
// discarded. The hyperbola is drawn between the fit's far left and far right.
void frmVCurve::FitHyperbolaToVCurve(const vcurve::VCurvePoints& points, double& apexPosition,
                                     double& apexHFR, double& slope) {
    const vcurve::HyperbolaFitResult fit = vcurve::FitHyperbolaToVCurve(points, BadVCurvePositions);
    apexPosition = fit.params.apexPosition;
    apexHFR = fit.params.apexHFR;
    slope = fit.params.slope;
    double a = 0, b = 0, low = 0, high = 0;
    PlotVCurve(VCurveData, a, b, low, high);
    PlotHyperbolaOnVCurve(apexPosition, apexHFR, slope, fit.farLeft, fit.farRight);
}

void frmVCurve::FitHyperbolaToVCurve2(const vcurve::VCurvePoints& points, double& apexPosition,
                                      double& apexHFR, double& slope) {
    // Every intermediate fit the core hands to the callback is drawn over a freshly plotted curve.
    const vcurve::WorstPointFit w = vcurve::FitHyperbolaToVCurve2(
        points, BadVCurvePositions, [this](const vcurve::HyperbolaFitResult& f) {
            double a = 0, b = 0, low = 0, high = 0;
            PlotVCurve(VCurveData, a, b, low, high);
            PlotHyperbolaOnVCurve(f.params.apexPosition, f.params.apexHFR, f.params.slope,
                                  f.farLeft, f.farRight);
        });
    apexPosition = w.fit.params.apexPosition;
    apexHFR = w.fit.params.apexHFR;
    slope = w.fit.params.slope;
    // The error and slope histories in the main window's profile picture.
    for (const std::vector<double>* history : {&w.errors, &w.slopes}) {
        // Each history is copied into an array indexed from 0 to size minus 1 before plotting.
        starmeasure::Array1D<double> profile(0, static_cast<int32_t>(history->size()) - 1);
        for (size_t i = 0; i < history->size(); ++i)
            profile(static_cast<int32_t>(i)) = (*history)[i];
        starmeasure::PlotStarProfile(profile);
    }
    double a = 0, b = 0, low = 0, high = 0;
    PlotVCurve(VCurveData, a, b, low, high);
    PlotHyperbolaOnVCurve(apexPosition, apexHFR, slope, w.fit.farLeft, w.fit.farRight);
}

vcurve::PositionValues frmVCurve::HyperbolaResiduals(const vcurve::VCurvePoints& points,
                                                     double apexPosition, double apexHFR,
                                                     double slope) {
    // These forwards only group the apex position, apex HFR and slope into one parameter set.
    return vcurve::HyperbolaResiduals(points, {apexPosition, apexHFR, slope});
}

int frmVCurve::GetMostDeviantIndex(const vcurve::VCurvePoints& points, double apexPosition,
                                   double apexHFR, double slope) {
    return vcurve::GetMostDeviantIndex(points, {apexPosition, apexHFR, slope});
}

vcurve::PositionValues frmVCurve::HyperbolaResidualsIntegral(const vcurve::VCurvePoints& points,
                                                             double apexPosition, double apexHFR,
                                                             double slope) {
    return vcurve::HyperbolaResidualsIntegral(points, {apexPosition, apexHFR, slope});
}

void frmVCurve::GetLeftIntegralToCrossover(const vcurve::VCurvePoints& points, double apexPosition,
                                           double apexHFR, double slope, double& sum,
                                           int32_t& count) {
    const vcurve::CrossoverSum s =
        vcurve::GetLeftIntegralToCrossover(points, {apexPosition, apexHFR, slope});
    sum = s.sum;
    count = s.count;
}

void frmVCurve::GetRightIntegralToCrossover(const vcurve::VCurvePoints& points, double apexPosition,
                                            double apexHFR, double slope, double& sum,
                                            int32_t& count) {
    const vcurve::CrossoverSum s =
        vcurve::GetRightIntegralToCrossover(points, {apexPosition, apexHFR, slope});
    sum = s.sum;
    count = s.count;
}

double frmVCurve::HyperbolaPositionOffset(float hfr, double apexHFR) {
    return vcurve::HyperbolaPositionOffset(hfr, apexHFR);
}

void frmVCurve::RemoveZeroHFRPoints(vcurve::VCurvePoints& points) {
    // Positions of removed points are recorded in BadVCurvePositions.
    vcurve::RemoveZeroHFRPoints(points, BadVCurvePositions);
}

void frmVCurve::RemoveFlatSpotsFromVCurve(vcurve::VCurvePoints& points) {
    vcurve::RemoveFlatSpotsFromVCurve(points, BadVCurvePositions);
}

// ---- Earlier branch lines ----

void frmVCurve::FitLines(vcurve::VCurvePoints& table, float lowLimit, float highLimit,
                         vcurve::EarlierLines& lines) {
    try {
        vcurve::FitLines(table, lowLimit, highLimit, lines);
        // A side whose fit reports 0 points keeps its previous count: left.points 0 leaves
        // lngLeftPoints unchanged.
        lngLeftPoints = lines.left.points ? lines.left.points : lngLeftPoints;
        lngRightPoints = lines.right.points ? lines.right.points : lngRightPoints;
    } catch (const vb::VbError& e) {
        Report("Can not fit lines to VCurve" + QString(vb::kCrLf) +
               ErrorText(e, "frmVCurve sub FitLines"));
    }
}

void frmVCurve::FitLines2(vcurve::VCurvePoints& table, double& expectedSlope,
                          vcurve::EarlierLines& lines) {
    try {
        vcurve::FitLines2(table, expectedSlope, lines);
        lngLeftPoints = lines.left.points ? lines.left.points : lngLeftPoints;
        lngRightPoints = lines.right.points ? lines.right.points : lngRightPoints;
    } catch (const vb::VbError& e) {
        Report("Can not fit lines to VCurve" + QString(vb::kCrLf) +
               ErrorText(e, "frmVCurve sub FitLines"));
    }
}

void frmVCurve::UpdateFitLines() {
    try {
        // Plotting first yields the position and HFR extents that the line drawing below relies
        // on.
        double minPosition = 0, maxPosition = 0, minHFR = 0, maxHFR = 0;
        PlotVCurve(VCurveData, minPosition, maxPosition, minHFR, maxHFR);
        vcurve::VCurvePoints copy = VCurveData;
        vcurve::SortPointsByPosition(copy);
        // The bad-position list is rebuilt from scratch by this fit.
        BadVCurvePositions.clear();
        vcurve::FitHyperbolaToVCurve3(copy, BadVCurvePositions, nullptr);
        // Three passes with minimum deltas of 2, 1 and 0.5. Only dblExpectedBranchSlope carries
        // over between passes; the other outputs are dropped each time.
        for (double factor : {2.0, 1.0, 0.5}) {
            double delta = factor;
            int32_t next = 0;
            double intercept = 0;
            bool end = false;
            AnalyzeVCurve2(copy, delta, next, dblExpectedBranchSlope, intercept, end);
        }
        // Only the magnitude of the expected slope goes on to FitLines2.
        dblExpectedBranchSlope = std::fabs(dblExpectedBranchSlope);
        vcurve::EarlierLines lines;
        // Earlier standard deviations are passed in with the lines.
        lines.left.stdDev = dblLeftStdDev;
        lines.right.stdDev = dblRightStdDev;
        FitLines2(copy, dblExpectedBranchSlope, lines);
        int32_t colour = picVCurve->ForeColor();
        GetPlotColor(kGoodPointColor, colour);
        picVCurve->SetForeColor(colour);
        // Lines end slightly below the axis: with a largest HFR of 20, bottom is -1.
        const double bottom = -kLineEndShare * maxHFR;
        auto show = [&](const vcurve::EarlierBranch& line, double from, vb::VbTextBox* intercept,
                        vb::VbTextBox* slope, double& stdDev) {
            // A slope of 0 means that branch has no line, so its fields are cleared and its
            // deviation is zeroed.
            if (line.slope == 0) {
                intercept->SetText("");
                slope->SetText("");
                stdDev = 0;
                return;
            }
            // Each line is drawn from the plot's edge down to where it reaches bottom.
            picVCurve->Line(from, line.slope * from + line.intercept,
                            (bottom - line.intercept) / line.slope, bottom);
            // The intercept shown is the position where the line reaches HFR 0, -b/m: slope 0.01
            // with b = -50 gives 5000. The slope is shown doubled.
            intercept->SetText(
                QString::fromStdString(vb::Format(-line.intercept / line.slope, "#0.0")));
            slope->SetText(QString::fromStdString(vb::Format(2 * line.slope, "#0.000000")));
            stdDev = line.stdDev;
        };
        show(lines.left, minPosition, txtLeftPositionIntercept, txtLeftSlope, dblLeftStdDev);
        show(lines.right, maxPosition, txtRightPositionIntercept, txtRightSlope, dblRightStdDev);
        if (lines.left.slope != 0 && lines.right.slope != 0) {
            // Focus is where the two lines meet, (bL - bR) / (mR - mL), computed with vb::Divide.
            const double focus = vb::Divide(lines.left.intercept - lines.right.intercept,
                                            lines.right.slope - lines.left.slope);
            txtFocusPosition->SetText(QString::fromStdString(vb::Format(focus, "#0")));
            // The difference between the two zero-HFR positions: 5000 on the left and 5010 on the
            // right give 10.
            const double pid = std::fabs(-lines.left.intercept / lines.left.slope +
                                         lines.right.intercept / lines.right.slope);
            txtPosIntDifference->SetText(QString::fromStdString(vb::Format(pid, "#0.00")));
        }
    } catch (const vb::VbError& e) {
        // A failed update also marks the window inputs as not OK.
        boolOperationFailed = true;
        Report(ErrorText(e, " frmVCurve sub UpdateFitLines"));
        boolVCurveInputsOK = false;
    }
}

void frmVCurve::LoadUserData() {
    // Copies the main window's sub-frame width only when that control can be found.
    if (auto* width =
            vb::FindControl<vb::VbTextBox>(vb::Forms::Find("frmMain"), "txtSubFrameWidth"))
        txtFrameWidth->SetText(width->Text());
}

// ---- Test curves ----

void frmVCurve::MakeTestVCurveArray2(vcurve::VCurvePoints& table) {
    // Each generator replaces the whole table.
    table = vcurve::MakeTestVCurveArray2();
}

void frmVCurve::MakeTestVCurveArray3(vcurve::VCurvePoints& table) {
    table = vcurve::MakeTestVCurveArray3();
}

void frmVCurve::MakeTestVCurveArray(vcurve::VCurvePoints& table) {
    table = vcurve::MakeTestVCurveArray(ProgramRandom());
}

void frmVCurve::MakeTestVCurveArrayIn(vcurve::VCurvePoints& table) {
    MakeTestVCurveRows(table, true);
}

void frmVCurve::MakeTestVCurveArrayOut(vcurve::VCurvePoints& table) {
    MakeTestVCurveRows(table, false);
}

// rowFilled copies the partly filled table, redraws using the stored HFR limits as starting
// bounds, keeps the limits the plot returns for the next row, and pauses 0.01 s.
void frmVCurve::MakeTestVCurveRows(vcurve::VCurvePoints& table, bool inward) {
    // Each branch row is shown as it is written: the window's own table is drawn anew.
    auto rowFilled = [this, &table](const vcurve::VCurvePoints& filled) {
        table = filled;
        double a = 0, b = 0, low = sngPlotMinHFR, high = sngPlotMaxHFR;
        PlotVCurve(VCurveData, a, b, low, high);
        sngPlotMinHFR = static_cast<float>(low);
        sngPlotMaxHFR = static_cast<float>(high);
        WaitSeconds(kTestCurveRowSeconds);
    };
    const vcurve::TestCurveRandom random = ProgramRandom();
    table = inward ? vcurve::MakeTestVCurveArrayIn(random, rowFilled)
                   : vcurve::MakeTestVCurveArrayOut(random, rowFilled);
}

void frmVCurve::LowHFRLimit(vcurve::BranchTable& table, float limit) {
    vcurve::LowHFRLimit(table, limit);
}

void frmVCurve::GetUpDownInTolerancePoints(vcurve::BranchTable& table, double tolerance) {
    vcurve::GetUpDownInTolerancePoints(table, tolerance);
}

void frmVCurve::GetTempDatapoints(const vcurve::BranchTable& table, vcurve::BranchTable& result) {
    try {
        // On a VbError the assignment never happens, so result keeps its earlier contents.
        result = vcurve::GetTempDatapoints(table);
    } catch (const vb::VbError& e) {
        Report(ErrorText(e, "frmVCurve sub GetTempDatapoints"));
    }
}
