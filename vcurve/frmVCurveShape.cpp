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
#include "vcurve/core/EndPointSearch.h"
#include "vcurve/core/VCurveShape.h"
#include "vcurve/frmVCurve.h"

namespace {

// The branch lines of the analysis are drawn in blue.
constexpr int32_t kBranchLineColor = 0xFF0000;

// The program as the core's walks see it, through the V-curve window.
class WindowWalkHost : public vcurve::FocuserWalkHost {
  public:
    explicit WindowWalkHost(frmVCurve& window) : window_(window) {}

    int32_t FocuserPosition() override { return GetFocuserPosition(); }
    int32_t FocuserMaxIncrement() override { return GetFocuserMaxIncrement(); }
    int32_t FocuserMaxTravel() override { return GetFocuserMaxTravel(); }
    int32_t FocuserMinTravel() override { return GetFocuserMinTravel(); }
    bool FocuserIsAbsolute() override { return ::FocuserIsAbsolute(); }
    void MoveFocuser(int32_t target) override { ::MoveFocuser(target, false, false); }
    bool TargetOutsideTravel(int32_t target, int32_t& limit) override {
        CheckMovePosition(target, boolOperationFailed, true, limit);
        return boolOperationFailed;
    }
    void SingleExpose() override { PressSingleExpose(); }
    void FindStar() override {
        PressFindStar();
        Services().Pump();
    }
    void FindStarWithoutDimStarDetection() override { window_.FindStarWithoutDimStarDetection(); }
    void FindStarAndExpose() override {
        vb::Form<frmMain>().SSTab1->setCurrentIndex(0);
        PressFindStar();
        PressSingleExpose();
        Services().Pump();
    }
    float HFR() override { return sngHFR; }
    bool SimulationMode() override { return boolSimulationMode; }
    void SimulateHFR(int32_t position, int32_t bestFocus) override {
        ::SimulateHFR(position, bestFocus);
    }
    bool StopRequested() override { return Services().StopRequested(); }
    bool OperationFailed() override { return boolOperationFailed; }
    void SetOperationFailed(bool failed) override { boolOperationFailed = failed; }
    bool MovingOut() override { return vb::Form<frmMain>().optOut->Value(); }
    float MaxHFD() override {
        return static_cast<float>(vb::Val(vb::Form<frmMain>().txtMaxHFD->Text().toStdString()));
    }
    std::string StartHFDText(const char* defaultText) override {
        return iniGetData("Config", "WizardVCurveStartHFD", defaultText, strSystemIniFile)
            .toStdString();
    }
    void Log(const std::string& line) override {
        Services().AddToLog(QString::fromStdString(line));
    }
    void LogAndShow(const std::string& line, int seconds) override {
        Services().AddToLog(QString::fromStdString(line));
        Services().ShowPopupMessage(QString::fromStdString(line), seconds);
    }
    std::string PadString(const std::string& text, int width) override {
        return ::PadString(QString::fromStdString(text), width).toStdString();
    }
    void DisableSave() override { window_.cmdSaveProfileData->SetEnabled(false); }
    void EnablePauseStop() override { ::EnablePauseStop(); }
    void DisablePauseStop() override { ::DisablePauseStop(); }
    void PlotPoints(const vcurve::VCurvePoints& points, double& minPosition,
                    double& maxPosition) override {
        window_.PlotAutoVCurve(points, minPosition, maxPosition, minHFR_, maxHFR_);
    }
    void AnalyzeShape(const vcurve::VCurvePoints& points, double& minimumDeltaHFD, int32_t& next,
                      double& slope, double& intercept, bool& reachedEnd) override {
        window_.AnalyzeVCurve2(points, minimumDeltaHFD, next, slope, intercept, reachedEnd);
    }
    void DrawLine(double x1, double y1, double x2, double y2) override {
        window_.DrawLineOnVCurve(x1, y1, x2, y2);
    }
    void EndRunOnFailure() override {
        boolVCurveRunImages = false;
        boolVCurveRunning = false;
        if (strImagingSoftware == "MaxIm")
            RestoreMaximSettings();
        else if (strImagingSoftware == "CCDSoft")
            RestoreCCDSoftSettings();
    }

  private:
    frmVCurve& window_;
    double minHFR_ = 0, maxHFR_ = 0;
};

}  // namespace

void frmVCurve::AnalyzeVCurve2(const vcurve::VCurvePoints& input, double& minimumDeltaHFD,
                               int32_t& nextPositionIncrement, double& bestSlope,
                               double& bestYIntercept, bool& haveReachedFocuserEndOfTravel) {
    try {
        vcurve::ShapeDetail detail;
        vcurve::AnalyzeVCurveShape(input, minimumDeltaHFD, nextPositionIncrement, bestSlope,
                                   bestYIntercept, haveReachedFocuserEndOfTravel, &detail);
        // Draw the lines the analysis fitted, as the fit of each branch does.
        for (const vcurve::BranchFit* line : {&detail.leftLine, &detail.rightLine}) {
            if (!line->fitted) continue;
            picVCurve->SetForeColor(kBranchLineColor);
            if (line->slope != 0)
                DrawLineOnVCurve(
                    line->minPosition, line->slope * line->minPosition + line->intercept,
                    line->maxPosition, line->slope * line->maxPosition + line->intercept);
        }
    } catch (const vb::VbError& e) {
        strErrorMessage =
            QString("Error %1: %2").arg(e.Number()).arg(QString::fromStdString(e.Description())) +
            vb::kCrLf + " frmVCurve sub AnalyzeVCurve2";
        Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
        Services().AddToLog(strErrorMessage);
    }
}

void frmVCurve::DrawVCurveLine(const vcurve::VCurvePoints& coordinates, double& slope,
                               double& yIntercept, double& sigma) {
    const vcurve::BranchFit line = vcurve::FitBranchLine(coordinates);
    if (!line.fitted) return;
    slope = line.slope;
    yIntercept = line.intercept;
    sigma = line.sigma;
    picVCurve->SetForeColor(kBranchLineColor);
    if (slope != 0)
        DrawLineOnVCurve(line.minPosition, slope * line.minPosition + yIntercept, line.maxPosition,
                         slope * line.maxPosition + yIntercept);
}

void frmVCurve::FlatRegionOnRightIsFound(const vcurve::VCurvePoints&,
                                         const std::vector<double>& slopes, double rightSlope,
                                         bool& result) {
    result = vcurve::FlatRegionOnRightIsFound(slopes, rightSlope);
}

void frmVCurve::FlatRegionOnLeftIsFound(const vcurve::VCurvePoints&,
                                        const std::vector<double>& slopes, double leftSlope,
                                        bool& result) {
    result = vcurve::FlatRegionOnLeftIsFound(slopes, leftSlope);
}

void frmVCurve::DrawLineOnVCurve(double x1, double y1, double x2, double y2) {
    picVCurve->Line(vb::CSng(x1), vb::CSng(y1), vb::CSng(x2), vb::CSng(y2));
}

void frmVCurve::CheckIfExceedingMaxIncrement(const int32_t& desiredPosition) {
    WindowWalkHost host(*this);
    vcurve::MoveInChunks(host, desiredPosition);
}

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
    WithDimStarDetectionOff([] { PressFindStar(); });
}

int frmVCurve::FindVCurveEndPoints(double& minimumDeltaHFD, int32_t& leftEndPointEstimate,
                                   int32_t& rightEndPointEstimate, double& slope) {
    WindowWalkHost host(*this);
    return vcurve::FindVCurveEndPoints(host, minimumDeltaHFD, leftEndPointEstimate,
                                       rightEndPointEstimate, slope)
        .exposures;
}
