#pragma once
// The simulated RoboFocus control program ("RoboFocus.FocusControl"): it moves the world's
// focuser over its serial link, keeps its step size, maximum travel and backlash direction,
// and shows its main window and its (hidden) configuration window, whose text box holds the
// maximum travel. With a backlash amount set, a move against the chosen direction
// overshoots by that amount and comes back, so the last motion is always in that direction.

#include <cstdint>
#include <limits>

#include "platform/sim/MemberFaults.h"
#include "platform/sim/SimProgram.h"
#include "platform/win/Desktop.h"

namespace sim {

class RoboFocusProgram {
  public:
    static constexpr const char* kExePath = "/opt/observatory-sim/robofocus/RoboFocus";

    RoboFocusProgram();
    void Reset();

    SimProgram program{kExePath};
    MemberFaults faults;
    int16_t stepSize = 4;
    int16_t backlashDirection = 2;  // 1 not set, 2 inward, 3 outward
    double backlashSteps = 0;       // the control program's own overshoot
    // Failure switches.
    bool temperatureMissing = false;  // getTemperature answers -1
    bool maxTravelUnknown = false;    // getMaxTravel answers -1
    // During the next move the program stops answering (every call raises) half way, and
    // answers again this long after (never: infinity).
    bool stopsAnsweringDuringNextMove = false;
    double answersAgainAfterMs = std::numeric_limits<double>::infinity();

    bool CommOpen() const { return commOpen_; }
    bool Answering() const { return answering_; }
    int32_t MaxTravel() const;
    void SetMaxTravel(int32_t travel);

    win::HWND MainWindow() const { return main_; }
    win::HWND ConfigurationWindow() const { return config_; }
    win::HWND MaxTravelBox() const { return maxTravelBox_; }

    // Used by the automation object.
    void CheckAnswering(const char* member);
    void GoTo(int32_t position);
    void Stop();
    void SetComm(bool open) { commOpen_ = open; }
    bool Busy();

  private:
    void ShowWindows(int showCmd);
    void StopAnswering();
    void CancelTimers();

    bool commOpen_ = false;
    bool answering_ = true;
    int32_t finalTarget_ = 0;
    int legTimer_ = 0;
    int answerTimer_ = 0;
    win::HWND main_ = 0, config_ = 0, maxTravelBox_ = 0;
};

RoboFocusProgram& RoboFocus();

void RegisterRoboFocus();
void UpdateRoboFocusRegistration();

}  // namespace sim
