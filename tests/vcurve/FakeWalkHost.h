#pragma once
// A fake program for the V-curve walks: a focuser with scripted mechanics, a star whose HFR
// is a function of the position, scripted shape analyses, and a record of moves, exposures
// and log lines.

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vcurve/core/EndPointSearch.h"
#include "vcurve/core/VCurveShape.h"

namespace vcurvetest {

using namespace vcurve;

// One scripted answer of the shape analysis.
struct Proposal {
    int32_t next = 0;
    double slope = 0.0;
    double intercept = 0.0;
    bool flat = false;
};

class FakeHost : public FocuserWalkHost {
  public:
    // Focuser.
    int32_t position = 5000;
    int32_t maxIncrement = 10000;
    int32_t minTravel = 0, maxTravel = 10000;
    bool absolute = true;
    // Where a command really takes the focuser (default: all the way).
    std::function<int32_t(int32_t from, int32_t to)> mechanics = [](int32_t, int32_t to) {
        return to;
    };
    bool failMoves = false;
    // The star: HFR at a position; 0 is a lost star.
    std::function<float(int32_t)> curve = [](int32_t) { return 3.0f; };
    bool simulation = false;
    bool movingOut = true;
    float maxHFD = 20.0f;
    std::optional<std::string> startHFD;  // absent from the System file when empty
    // A stop pressed during this move (1 = the first).
    size_t stopDuringMove = 0;
    std::deque<Proposal> script;  // scripted analyses; the real one when empty

    float hfr = 0.0f;
    bool stop = false, failed = false, failureCleanup = false, saveDisabled = false;
    std::vector<int32_t> moves;
    std::vector<std::string> log;
    int exposures = 0, starSearches = 0, dimSearches = 0, shown = 0;

    int32_t FocuserPosition() override { return position; }
    int32_t FocuserMaxIncrement() override { return maxIncrement; }
    int32_t FocuserMaxTravel() override { return maxTravel; }
    int32_t FocuserMinTravel() override { return minTravel; }
    bool FocuserIsAbsolute() override { return absolute; }
    void MoveFocuser(int32_t target) override {
        moves.push_back(target);
        if (failMoves)
            failed = true;
        else
            position = mechanics(position, target);
        if (moves.size() == stopDuringMove) stop = true;
    }
    bool TargetOutsideTravel(int32_t target, int32_t& limit) override {
        if (!absolute) return false;
        if (target > maxTravel)
            limit = maxTravel;
        else if (target < minTravel)
            limit = minTravel;
        else
            return false;
        failed = true;
        return true;
    }
    void SingleExpose() override {
        ++exposures;
        hfr = curve(position);
    }
    void FindStar() override {
        ++starSearches;
        hfr = curve(position);
    }
    void FindStarWithoutDimStarDetection() override {
        ++dimSearches;
        hfr = curve(position);
    }
    void FindStarAndExpose() override {
        ++starSearches;
        SingleExpose();
    }
    float HFR() override { return hfr; }
    bool SimulationMode() override { return simulation; }
    void SimulateHFR(int32_t p, int32_t best) override {
        // A V whose branches meet at HFR 0 over the best focus.
        hfr = 0.02f * static_cast<float>(std::abs(p - best));
    }
    bool StopRequested() override { return stop; }
    bool OperationFailed() override { return failed; }
    void SetOperationFailed(bool f) override { failed = f; }
    bool MovingOut() override { return movingOut; }
    float MaxHFD() override { return maxHFD; }
    std::string StartHFDText(const char* defaultText) override {
        return startHFD ? *startHFD : defaultText;
    }
    void Log(const std::string& line) override { log.push_back(line); }
    void LogAndShow(const std::string& line, int) override {
        log.push_back(line);
        ++shown;
    }
    std::string PadString(const std::string& text, int width) override {
        return std::string(std::max<size_t>(
                               0, static_cast<size_t>(width) -
                                      std::min<size_t>(text.size(), static_cast<size_t>(width))),
                           ' ') +
               text;
    }
    void DisableSave() override { saveDisabled = true; }
    void EnablePauseStop() override {}
    void DisablePauseStop() override {}
    void PlotPoints(const VCurvePoints&, double& minPosition, double& maxPosition) override {
        minPosition = 0;
        maxPosition = 10000;
    }
    void AnalyzeShape(const VCurvePoints& points, double& m, int32_t& next, double& slope,
                      double& intercept, bool& flat) override {
        if (!script.empty()) {
            const Proposal p = script.front();
            script.pop_front();
            next = p.next;
            slope = p.slope;
            intercept = p.intercept;
            flat = p.flat;
            return;
        }
        AnalyzeVCurveShape(points, m, next, slope, intercept, flat);
    }
    void DrawLine(double, double, double, double) override {}
    void EndRunOnFailure() override { failureCleanup = true; }

    bool Logged(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

}  // namespace vcurvetest
