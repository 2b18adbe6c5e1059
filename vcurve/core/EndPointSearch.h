#pragma once
// The two procedures of the automatic V-curve run that walk the focuser: a move longer than
// the focuser's largest increment taken in chunks with an exposure after each, and the search
// for the end points of the run, which steps away from focus one exposure at a time until a
// branch line is known and the star has grown to half the start HFD.
//
// Both run against a host that stands for the program: the focuser, the pressed exposures and
// star searches, the stop request, the log and the plot. The V-curve window is the host in the
// program; tests give a fake one.

#include <cstdint>
#include <string>

#include "vcurve/core/VCurvePoints.h"

namespace vcurve {

class FocuserWalkHost {
  public:
    virtual ~FocuserWalkHost() = default;

    // ---- Focuser ----
    virtual int32_t FocuserPosition() = 0;
    virtual int32_t FocuserMaxIncrement() = 0;
    virtual int32_t FocuserMaxTravel() = 0;
    virtual int32_t FocuserMinTravel() = 0;
    virtual bool FocuserIsAbsolute() = 0;
    // A move that honours a stop request and returns when it has ended; a failure sets the
    // operation-failed flag.
    virtual void MoveFocuser(int32_t target) = 0;
    // The quiet travel check: True when the target lies beyond the travel of an absolute
    // focuser, with limit set to the end passed.
    virtual bool TargetOutsideTravel(int32_t target, int32_t& limit) = 0;

    // ---- Measuring ----
    virtual void SingleExpose() = 0;
    virtual void FindStar() = 0;
    virtual void FindStarWithoutDimStarDetection() = 0;
    // Selects the main window's first tab, presses the star search and a single exposure, and
    // lets pending messages run.
    virtual void FindStarAndExpose() = 0;
    virtual float HFR() = 0;
    virtual bool SimulationMode() = 0;
    // Sets the HFR from the simulated curve with its best focus at bestFocus.
    virtual void SimulateHFR(int32_t position, int32_t bestFocus) = 0;

    // ---- Program state ----
    // A stop was asked for since the procedure began (the flag, or a press the exposures have
    // since cleared from it).
    virtual bool StopRequested() = 0;
    virtual bool OperationFailed() = 0;
    virtual void SetOperationFailed(bool failed) = 0;
    virtual bool MovingOut() = 0;
    // The number of the main window's maximum HFD setting, and its doubled value as text.
    virtual float MaxHFD() = 0;
    // [Config] "WizardVCurveStartHFD" of the System file, or the default given.
    virtual std::string StartHFDText(const char* defaultText) = 0;

    // ---- Showing ----
    virtual void Log(const std::string& line) = 0;
    // Logged and shown for the given seconds.
    virtual void LogAndShow(const std::string& line, int seconds) = 0;
    virtual std::string PadString(const std::string& text, int width) = 0;
    virtual void DisableSave() = 0;
    virtual void EnablePauseStop() = 0;
    virtual void DisablePauseStop() = 0;
    // Plots the points so far; the plot's scale is kept by the host.
    virtual void PlotPoints(const VCurvePoints& points, double& minPosition,
                            double& maxPosition) = 0;
    // The shape analysis with its drawing; a fault in it is reported by the host and leaves
    // the outputs as they were set before it.
    virtual void AnalyzeShape(const VCurvePoints& points, double& minimumDeltaHFD,
                              int32_t& nextPositionIncrement, double& slope, double& intercept,
                              bool& reachedEndOfTravel) = 0;
    virtual void DrawLine(double x1, double y1, double x2, double y2) = 0;
    // The failure end's own cleanup: the run flags cleared and the camera settings restored.
    virtual void EndRunOnFailure() = 0;
};

// How long a lost-star message stays up, seconds.
inline constexpr int kLostStarSeconds = 5;
inline constexpr const char* kLostStarText = "Cannot find star: Auto VCurve stopped";

// Moves to desired, in moves no longer than the focuser's max increment, with an exposure
// after each but the last (a lost star is shown and the walk goes on). Ends at the position,
// or early: on a stop request (left set for the caller), when a chunk leaves the position
// unchanged, when the max increment is not positive, or after ceil(distance / increment) + 2
// moves; the last three log "Focuser did not reach " and the position.
void MoveInChunks(FocuserWalkHost& host, int32_t desired);

struct EndPointSearchResult {
    bool ok = false;
    int exposures = 0;  // steps measured after the start point
    VCurvePoints points;
};

// The end-point search. On success left and right hold the end points and slope the last
// branch slope with the direction's sign; on a failure the operation-failed flag is set and
// left and right are unchanged. Faults of the arithmetic are raised as vb::VbError.
EndPointSearchResult FindVCurveEndPoints(FocuserWalkHost& host, double& minimumDeltaHFD,
                                         int32_t& left, int32_t& right, double& slope);

}  // namespace vcurve
