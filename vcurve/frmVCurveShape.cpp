// The V-curve window's shape analysis of a run under way, its branch-line drawing, the long
// moves taken in chunks and the end-point search of the automatic run. The arithmetic and the
// walks live in vcurve/core; this file gives them the program: focuser, presses, log, plot.

#include <QString>
#include <functional>

#include "app/frmMain.h"
#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/camera/ImagingSoftwareSettings.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserSimulator.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modHFR.h"
#include "vcurve/VCurveState.h"
#include "vcurve/WindowWalkHost.h"
#include "vcurve/core/EndPointSearch.h"
#include "vcurve/core/VCurveShape.h"
#include "vcurve/frmVCurve.h"

namespace {

// The branch lines of the analysis are drawn in blue.
constexpr int32_t kBranchLineColor = 0xFF0000;

}  // namespace

// Runs the core shape analysis on the points so far, which fills the caller's five out-values,
// then draws each branch line the analysis fitted across the positions it covers. A VbError from
// the analysis or the drawing is shown and logged here and does not reach the caller.
void frmVCurve::AnalyzeVCurve2(const vcurve::VCurvePoints& input, double& minimumDeltaHFD,
                               int32_t& nextPositionIncrement, double& bestSlope,
                               double& bestYIntercept, bool& haveReachedFocuserEndOfTravel) {
    try {
        vcurve::ShapeDetail detail;
        vcurve::AnalyzeVCurveShape(input, minimumDeltaHFD, nextPositionIncrement, bestSlope,
                                   bestYIntercept, haveReachedFocuserEndOfTravel, &detail);
        // Draw the lines the analysis fitted, as the fit of each branch does.
        for (const vcurve::BranchFit* line : {&detail.leftLine, &detail.rightLine}) {
            // A branch without a fit is skipped, and the other branch is still drawn.
            if (!line->fitted) continue;
            picVCurve->SetForeColor(kBranchLineColor);
            // A zero slope draws nothing. Otherwise the ends are the fitted line taken at the
            // branch's lowest and highest position. For example, slope 0.01 and intercept 2 from
            // 1000 to 1500 draws from (1000, 12) to (1500, 17).
            if (line->slope != 0)
                DrawLineOnVCurve(
                    line->minPosition, line->slope * line->minPosition + line->intercept,
                    line->maxPosition, line->slope * line->maxPosition + line->intercept);
        }
    } catch (const vb::VbError& e) {
        // The message is "Error n: description", CR LF and the procedure label. It is kept in
        // strErrorMessage, shown for the message time and logged.
        strErrorMessage =
            QString("Error %1: %2").arg(e.Number()).arg(QString::fromStdString(e.Description())) +
            vb::kCrLf + " frmVCurve sub AnalyzeVCurve2";
        Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
        Services().AddToLog(strErrorMessage);
    }
}

// Fits one line to the given points and hands back its slope, intercept and sigma. When no fit is
// possible it returns at once, the three out-values stay as the caller had them, and nothing is
// drawn.
void frmVCurve::DrawVCurveLine(const vcurve::VCurvePoints& coordinates, double& slope,
                               double& yIntercept, double& sigma) {
    const vcurve::BranchFit line = vcurve::FitBranchLine(coordinates);
    if (!line.fitted) return;
    slope = line.slope;
    yIntercept = line.intercept;
    sigma = line.sigma;
    picVCurve->SetForeColor(kBranchLineColor);
    // The drawn segment spans the fitted points' position range, the same way AnalyzeVCurve2 draws
    // each branch.
    if (slope != 0)
        DrawLineOnVCurve(line.minPosition, slope * line.minPosition + yIntercept, line.maxPosition,
                         slope * line.maxPosition + yIntercept);
}

void frmVCurve::FlatRegionOnRightIsFound(const vcurve::VCurvePoints&,
                                         const std::vector<double>& slopes, double rightSlope,
                                         bool& result) {
    // The answer comes from the core test of the slope list against the right branch's slope.
    result = vcurve::FlatRegionOnRightIsFound(slopes, rightSlope);
}

void frmVCurve::FlatRegionOnLeftIsFound(const vcurve::VCurvePoints&,
                                        const std::vector<double>& slopes, double leftSlope,
                                        bool& result) {
    // The answer comes from the core test of the slope list against the left branch's slope.
    result = vcurve::FlatRegionOnLeftIsFound(slopes, leftSlope);
}

void frmVCurve::DrawLineOnVCurve(double x1, double y1, double x2, double y2) {
    // Coordinates are narrowed to single precision with CSng before the plot's Line call.
    picVCurve->Line(vb::CSng(x1), vb::CSng(y1), vb::CSng(x2), vb::CSng(y2));
}

// Moves the focuser toward desiredPosition through the core chunked walk, driven by a host bound
// to this window.
void frmVCurve::CheckIfExceedingMaxIncrement(int desiredPosition) {
    WindowWalkHost host(*this);
    vcurve::MoveInChunks(host, desiredPosition);
}

// Runs search with "DimStarDetectionEnable" in the System ini's Config section set to "0", then
// writes back the value read before, "1" when none was stored. The rethrow hands the error on
// unchanged after the setting is restored.
void WithDimStarDetectionOff(const std::function<void()>& search) {
    const QString kept = iniGetData("Config", "DimStarDetectionEnable", "1", strSystemIniFile);
    iniPutData("Config", "DimStarDetectionEnable", "0", strSystemIniFile);
    // The kept setting goes back whatever the search did, a raised error included.
    try {
        search();
    } catch (...) {
        iniPutData("Config", "DimStarDetectionEnable", kept, strSystemIniFile);
        throw;
    }
    iniPutData("Config", "DimStarDetectionEnable", kept, strSystemIniFile);
}

void frmVCurve::FindStarWithoutDimStarDetection() {
    // Star finding through the main window's Find Star press, with dim-star detection held off for
    // that one call.
    WithDimStarDetectionOff([] { PressFindStar(); });
}

// Runs the core end-point search through a host bound to this window. The search fills the four
// out-values, and only its count of exposures is returned.
int frmVCurve::FindVCurveEndPoints(double& minimumDeltaHFD, int32_t& leftEndPointEstimate,
                                   int32_t& rightEndPointEstimate, double& slope) {
    WindowWalkHost host(*this);
    return vcurve::FindVCurveEndPoints(host, minimumDeltaHFD, leftEndPointEstimate,
                                       rightEndPointEstimate, slope)
        .exposures;
}

void frmVCurve::ResetConvergence_old() {
    // "1" is written back only when convergence was noted as on; otherwise the ini is not touched.
    if (boolConvergenceWasOn) iniPutData("Config", "FocusConvergenceEnable", "1", strSystemIniFile);
}
