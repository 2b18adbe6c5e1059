/*
 * Adapts the V-curve core's FocuserWalkHost interface to the running program. Each override
 * forwards to one of four places: a global focuser procedure, a pressed main-window operation, the
 * program services, or the V-curve window given at construction. The host also holds the stop
 * count taken when it is built, which StopRequested compares against, and the HFR bounds that
 * every plot call on this host shares.
 */
#pragma once
// The program as the V-curve window's walks (vcurve/core) see it: the focuser link, the main
// window's pressed operations, the stop request and stop count, the log and the plot.

#include <QString>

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
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modHFR.h"
#include "vcurve/VCurveState.h"
#include "vcurve/core/EndPointSearch.h"
#include "vcurve/frmVCurve.h"

// The program as the core's walks see it, through the V-curve window.
class WindowWalkHost : public vcurve::FocuserWalkHost {
  public:
    // stops_ snapshots lngStopCount here, so a Stop pressed later is still seen after an exposure
    // has cleared the services' flag.
    explicit WindowWalkHost(frmVCurve& window) : window_(window), stops_(lngStopCount) {}

    int32_t FocuserPosition() override { return GetFocuserPosition(); }
    int32_t FocuserMaxIncrement() override { return GetFocuserMaxIncrement(); }
    int32_t FocuserMaxTravel() override { return GetFocuserMaxTravel(); }
    int32_t FocuserMinTravel() override { return GetFocuserMinTravel(); }
    bool FocuserIsAbsolute() override { return ::FocuserIsAbsolute(); }
    void MoveFocuser(int32_t target) override { ::MoveFocuser(target, false, false); }
    bool TargetOutsideTravel(int32_t target, int32_t& limit) override {
        // CheckMovePosition reports through the global boolOperationFailed and the limit
        // out-parameter. The return value reads that global, so OperationFailed sees the same
        // result afterwards.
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
        // The main window's tab control is put on its first page before the find and the exposure
        // are pressed.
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
    // The flag, or a Stop since the walk began whose flag a pressed exposure has cleared.
    bool StopRequested() override { return Services().StopRequested() || StopCountChanged(stops_); }
    bool OperationFailed() override { return boolOperationFailed; }
    void SetOperationFailed(bool failed) override { boolOperationFailed = failed; }
    bool MovingOut() override { return vb::Form<frmMain>().optOut->Value(); }
    float MaxHFD() override {
        // Takes the text of the main window's max HFD box through vb::Val as a double, then
        // narrows it to float.
        return static_cast<float>(vb::Val(vb::Form<frmMain>().txtMaxHFD->Text().toStdString()));
    }
    std::string StartHFDText(const char* defaultText) override {
        // Reads WizardVCurveStartHFD from the Config section of the active System file,
        // strSystemIniFile. defaultText is used when the key is absent.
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
        // minHFR_ and maxHFR_ are members passed to every plot call, so whatever PlotAutoVCurve
        // leaves in them carries over to the next call on this host.
        window_.PlotAutoVCurve(points, minPosition, maxPosition, minHFR_, maxHFR_);
    }
    void AnalyzeShape(const vcurve::VCurvePoints& points, double& minimumDeltaHFD, int32_t& next,
                      double& slope, double& intercept, bool& reachedEnd) override {
        window_.AnalyzeVCurve2(points, minimumDeltaHFD, next, slope, intercept, reachedEnd);
    }
    void DrawLine(double x1, double y1, double x2, double y2) override {
        window_.DrawLineOnVCurve(x1, y1, x2, y2);
    }
    // On failure, both run flags are cleared and the imaging software's settings are restored.
    void EndRunOnFailure() override {
        boolVCurveRunImages = false;
        boolVCurveRunning = false;
        RestoreImagingSoftwareSettings();
    }

  private:
    frmVCurve& window_;
    uint32_t stops_;
    double minHFR_ = 0, maxHFR_ = 0;
};
