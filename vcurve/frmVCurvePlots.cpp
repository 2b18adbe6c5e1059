// The V-curve window's plots, the fit of a run and its branch lines.

#include <cmath>

#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modNightVision.h"
#include "common/modUtility.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "vcurve/core/FiniteCheck.h"
#include "vcurve/frmVCurve.h"

namespace {

// The plot's band below HFR 0 and above the largest HFR, as shares of the largest HFR: room
// for the axis and for the branch lines to end visibly below it.
constexpr double kPlotMarginShare = 0.05;
// A point's circle: this share of the position range, so every point is the same size.
constexpr double kPointRadiusShare = 1.0 / 40;
// The smallest HFR of a manual run starts above any star.
constexpr double kNoSmallestHFR = 1000000;
// The automatic run's table starts its range here.
constexpr double kAutoNoSmallestHFR = 30000;
// Segments of the drawn hyperbola over the fitted positions.
constexpr int kCurveSegments = 50;

// GetPlotColor is given the kind and the current colour, and the variable is returned afterwards,
// so any change GetPlotColor makes through it is the colour drawn with.
int32_t PlotColor(int16_t kind, int32_t current) {
    GetPlotColor(kind, current);
    return current;
}

// The label goes on a second line; the message is shown and logged, and strErrorMessage keeps it.
void ReportPlotError(const char* label) {
    strErrorMessage = QString("Error in plot VCurve") + vb::kCrLf + label;
    Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
    Services().AddToLog(strErrorMessage);
}

// Clears the picture, sets the scale and draws the axis and centre line; false when the
// ranges leave nothing to draw.
bool DrawPlotFrame(vb::VbPictureBox* pic, const vcurve::PlotRanges& r, int32_t axisColor) {
    pic->Cls();
    if (!r.Drawable()) return false;
    // Top is given before bottom so that HFR grows upward. With a largest HFR of 10, the scale
    // runs from 10.5 down to -0.5.
    const double top = (1 + kPlotMarginShare) * r.maxHFR;
    const double bottom = -kPlotMarginShare * r.maxHFR;
    pic->Scale(r.minPosition, top, r.maxPosition, bottom);
    pic->Line(r.minPosition, 0, r.maxPosition, 0, axisColor);
    const double middle = (r.minPosition + r.maxPosition) / 2;
    pic->Line(middle, top, middle, bottom, axisColor);
    return true;
}

double PointRadius(const vcurve::PlotRanges& r) {
    // For positions from 1000 to 3000, the radius is 50.
    return std::fabs(r.maxPosition - r.minPosition) * kPointRadiusShare;
}

}  // namespace

bool frmVCurve::VCurvePositionIsBad(int32_t position) const {
    return vcurve::VCurvePositionIsBad(BadVCurvePositions, position);
}

// An empty table raises a subscript error that the handler reports. The first point's HFR seeds
// the ranges. Bad positions are circled in the curve colour and the rest in the marker colour.
void frmVCurve::PlotVCurve(const vcurve::VCurvePoints& table, double& minPosition,
                           double& maxPosition, double& minHFR, double& maxHFR) {
    try {
        if (table.empty()) vb::RaiseRuntimeError(vb::kErrSubscript);
        if (table.size() == 1) return;  // a single point: the picture stays as it was
        const vcurve::PlotRanges r =
            *vcurve::VCurvePlotRanges(table, table.front().hfr, kNoSmallestHFR);
        minPosition = r.minPosition, maxPosition = r.maxPosition;
        minHFR = r.minHFR, maxHFR = r.maxHFR;
        // When nothing can be drawn, the picture is left cleared and the ranges have already been
        // returned.
        if (!DrawPlotFrame(picVCurve, r, PlotColor(kPlotAxisColor, picVCurve->ForeColor()))) return;
        const double radius = PointRadius(r);
        for (const vcurve::VCurvePoint& p : table) {
            const int16_t kind = vcurve::VCurvePointIsBad(p, BadVCurvePositions) ? kPlotCurveColor
                                                                                 : kPlotMarkerColor;
            picVCurve->Circle(p.position, p.hfr, radius, PlotColor(kind, picVCurve->ForeColor()));
        }
    } catch (const vb::VbError&) {
        ReportPlotError("frmVCurve sub PlotVCurve");
    }
}

// Ranges start from 0 and 30000. Points are coloured by the HFD limit boxes, halved to radii,
// instead of by the bad-position list.
void frmVCurve::PlotAutoVCurve(const vcurve::VCurvePoints& table, double& minPosition,
                               double& maxPosition, double& minHFR, double& maxHFR) {
    try {
        if (table.empty()) vb::RaiseRuntimeError(vb::kErrSubscript);
        if (table.size() == 1) return;
        const vcurve::PlotRanges r = *vcurve::VCurvePlotRanges(table, 0, kAutoNoSmallestHFR);
        minPosition = r.minPosition, maxPosition = r.maxPosition;
        minHFR = r.minHFR, maxHFR = r.maxHFR;
        // The axes stay black in either colour mode.
        if (!DrawPlotFrame(picVCurve, r, vb::vbBlack)) return;
        // The limit texts are parsed with the locale's decimal separator, not with Val.
        const char separator = vb::FormatDecimalSeparator();
        const float low =
            vb::CSng(vb::CDblText(txtLowHFDLimit->Text().toStdString(), separator) / 2);
        const float high =
            vb::CSng(vb::CDblText(txtHighHFDLimit->Text().toStdString(), separator) / 2);
        const double radius = PointRadius(r);
        for (const vcurve::VCurvePoint& p : table) {
            const int16_t kind =
                vcurve::AutoPointIsGood(p.hfr, low, high) ? kPlotMarkerColor : kPlotCurveColor;
            picVCurve->Circle(p.position, p.hfr, radius, PlotColor(kind, picVCurve->ForeColor()));
        }
    } catch (const vb::VbError&) {
        ReportPlotError("frmVCurve sub PlotAutoVCurve");
    }
}

void frmVCurve::PlotHyperbolaOnVCurve(double apexPosition, double apexHFR, double slope,
                                      int32_t farLeft, int32_t farRight) {
    // With positions from 1000 to 3000, each segment is 40 wide. A zero step would never advance
    // x, so it returns instead. If farRight is below farLeft, the loop does not run.
    const double step = (static_cast<double>(farRight) - farLeft) / kCurveSegments;
    if (step == 0 || slope == 0) return;
    picVCurve->SetForeColor(PlotColor(kPlotCurveColor, picVCurve->ForeColor()));
    for (double x = farLeft; x <= farRight; x += step)
        picVCurve->Line(x, vcurve::HyperbolaHFR(x, apexPosition, apexHFR, slope), x + step,
                        vcurve::HyperbolaHFR(x + step, apexPosition, apexHFR, slope));
}

void frmVCurve::UpdateFitLines2() {
    try {
        // Sorting makes the first and last points the position extremes, where the branch tangents
        // are taken below.
        vcurve::SortPointsByPosition(VCurveData);
        double minPosition = 0, maxPosition = 0, minHFR = 0, maxHFR = 0;
        PlotVCurve(VCurveData, minPosition, maxPosition, minHFR, maxHFR);

        // Fit, redrawing the run and the current curve at every pass.
        const vcurve::VCurvePoints points = VCurveData;
        const vcurve::HyperbolaFitResult fit = vcurve::FitHyperbolaToVCurve3(
            points, BadVCurvePositions, [this](const vcurve::HyperbolaFitResult& f) {
                double a = 0, b = 0, low = sngPlotMinHFR, high = sngPlotMaxHFR;
                PlotVCurve(VCurveData, a, b, low, high);
                sngPlotMinHFR = static_cast<float>(low);
                sngPlotMaxHFR = static_cast<float>(high);
                PlotHyperbolaOnVCurve(f.params.apexPosition, f.params.apexHFR, f.params.slope,
                                      f.farLeft, f.farRight);
            });

        picVCurve->SetForeColor(PlotColor(kPlotMarkerColor, picVCurve->ForeColor()));
        ShowBranchLines(fit.params, points.front().position, points.back().position, minPosition,
                        maxPosition, maxHFR);
    } catch (const vb::VbError& e) {
        boolOperationFailed = true;
        strErrorMessage =
            QString::fromStdString(vb::ErrorReportText(e, " frmVCurve sub UpdateFitLines2"));
        Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
        Services().AddToLog(strErrorMessage);
        boolVCurveInputsOK = false;
    }
}

// The shown slope is twice the tangent's slope, HFD per step, because the points are HFRs. If the
// lines do not give a crossing, the focus and PID boxes keep their previous text.
void frmVCurve::ShowBranchLines(const vcurve::HyperbolaParams& h, int32_t leftEnd, int32_t rightEnd,
                                double lowestPosition, double highestPosition, double highestHFR) {
    // The lines end where they reach the plot's bottom edge.
    const double bottom = -kPlotMarginShare * highestHFR;
    auto show = [&](const vcurve::BranchLine& line, double from, vb::VbTextBox* intercept,
                    vb::VbTextBox* slope) {
        // A flat tangent never reaches the bottom edge, so its boxes are cleared and no line is
        // drawn.
        if (line.slope == 0) {
            intercept->SetText("");
            slope->SetText("");
            return;
        }
        // Solves slope * x + intercept = -margin * largest HFR. A slope of 0.01, an intercept of
        // -20 and a largest HFR of 10 give x = 1950.
        const double endX =
            vcurve::Finite(-(kPlotMarginShare * highestHFR + line.intercept) / line.slope);
        picVCurve->Line(from, vcurve::Finite(line.slope * from + line.intercept), endX, bottom);
        intercept->SetText(QString::fromStdString(vb::Format(line.positionIntercept, "#0.0")));
        slope->SetText(QString::fromStdString(vb::Format(2 * line.slope, "#0.000000")));
    };
    vcurve::BranchLines lines;
    lines.left = vcurve::TangentLineAt(h, leftEnd);
    show(lines.left, lowestPosition, txtLeftPositionIntercept, txtLeftSlope);
    dblLeftStdDev = 0;
    lines.right = vcurve::TangentLineAt(h, rightEnd);
    show(lines.right, highestPosition, txtRightPositionIntercept, txtRightSlope);
    dblRightStdDev = 0;
    vcurve::CrossBranchLines(lines);
    if (lines.focusPosition && lines.pid) {
        txtFocusPosition->SetText(QString::fromStdString(vb::Format(*lines.focusPosition, "#0")));
        sngPosIntDifference = *lines.pid;
        txtPosIntDifference->SetText(QString::fromStdString(vb::Format(*lines.pid, "#0.00")));
    }
}

void frmVCurve::PlotVCurve2(const vcurve::BranchTable& left, const std::vector<double>& leftLine,
                            const vcurve::BranchTable& right,
                            const std::vector<double>& rightLine) {
    try {
        // Reset here and set again by any out-of-tolerance row, so it describes only this plot.
        boolResidualLimitExceeded = false;
        // Each branch needs at least two rows; otherwise the picture is left untouched.
        if (left.size() <= 1 || right.size() <= 1) return;
        vcurve::VCurvePoints both;
        for (const vcurve::BranchTable* t : {&left, &right})
            for (const vcurve::BranchRow& row : *t)
                both.push_back({vb::CLng(row.position), static_cast<float>(row.hfr)});
        const vcurve::PlotRanges r =
            *vcurve::VCurvePlotRanges(both, both.front().hfr, kNoSmallestHFR);
        sngPlotMinHFR = static_cast<float>(r.minHFR);
        sngPlotMaxHFR = static_cast<float>(r.maxHFR);
        if (!DrawPlotFrame(picVCurve, r, PlotColor(kPlotAxisColor, picVCurve->ForeColor()))) return;
        const int32_t bad = PlotColor(kPlotCurveColor, picVCurve->ForeColor());
        const int32_t good = PlotColor(kPlotMarkerColor, picVCurve->ForeColor());
        // The low HFD limit as a radius.
        const double low = vb::Val(txtHFDLowLimit->Text().toStdString()) / 2;
        // The limit line runs 10 positions past each end of the range.
        picVCurve->Line(r.minPosition - 10, low, r.maxPosition + 10, low, bad);
        const double radius = PointRadius(r);
        for (const vcurve::BranchTable* t : {&left, &right}) {
            for (const vcurve::BranchRow& row : *t) {
                if (row.state == vcurve::kStateInTolerance) {
                    picVCurve->Circle(row.position, row.hfr, radius, good);
                } else if (row.state == vcurve::kStateOutOfTolerance) {
                    // An inner circle marks out-of-tolerance rows apart from the other bad rows.
                    picVCurve->Circle(row.position, row.hfr, radius, bad);
                    picVCurve->Circle(row.position, row.hfr, radius / 2, bad);
                    boolResidualLimitExceeded = true;
                } else {
                    picVCurve->Circle(row.position, row.hfr, radius, bad);
                }
            }
        }
        const double bottom = -kPlotMarginShare * r.maxHFR;
        auto line = [&](const std::vector<double>& c, double from) {
            // Each line's coefficients are read as c[1] + c[2] * x. Lines with fewer than three
            // entries or a zero slope are skipped, since they cannot reach the bottom.
            if (c.size() < 3 || c[2] == 0) return;
            const double endX = vcurve::Finite(-(c[1] + kPlotMarginShare * r.maxHFR) / c[2]);
            picVCurve->Line(from, c[1] + c[2] * from, endX, bottom, good);
        };
        line(leftLine, r.minPosition);
        line(rightLine, r.maxPosition);
    } catch (const vb::VbError&) {
        ReportPlotError("frmVCurve sub PlotVCurve");
    }
}

// Clears the picture, the six fit boxes and both standard deviations.
void frmVCurve::ClearFitDisplay() {
    picVCurve->Cls();
    for (vb::VbTextBox* box : {txtLeftSlope, txtRightSlope, txtLeftPositionIntercept,
                               txtRightPositionIntercept, txtFocusPosition, txtPosIntDifference})
        box->SetText("");
    dblLeftStdDev = 0;
    dblRightStdDev = 0;
}
