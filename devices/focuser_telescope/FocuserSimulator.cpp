#include "devices/focuser_telescope/FocuserSimulator.h"

#include <cmath>
#include <random>

#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoveSteps.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "platform/vb/Clock.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modHFR.h"

using namespace focuserlink;

namespace {

// The curve's scale: its minimum radius at best focus, pixels.
const double kCurveMinimum = 5.5 / (4 * std::atan(1.0));
// Change of radius with focuser position far from focus, pixels per step.
constexpr double kCurveSlopeFactor = 0.55;

// The noise: one of 101 equally likely values k, centred on 50, scaled by the divisor.
constexpr int kNoiseValues = 101;
constexpr int kNoiseCentre = 50;
constexpr double kRunningNoiseDivisor = 100;  // +-0.5 px while a focus operation runs
constexpr double kIdleNoiseDivisor = 1000;    // +-0.05 px otherwise

// A uniform single-precision number in [0, 1), the generator seeded from the clock.
float RandomFromClock() {
    std::mt19937 generator(static_cast<uint32_t>(std::llround(vb::Clock::Instance().NowMs())));
    // 24 random bits make every value exactly representable, and never 1.
    return static_cast<float>(generator() >> 8) / static_cast<float>(1 << 24);
}

}  // namespace

void MoveSimFocuserTo(int32_t target, bool ignoreStop, bool noWait) {
    try {
        if (!StartSingleMove(target, ignoreStop)) return;

        if (!boolFocuserConnected) {
            // Nothing to command: the position box is the simulated focuser.
            const QString text = QString::number(target);
            MainControl<vb::VbTextBox>("txtFocuserPosition").SetText(text);
            if (boolMoveFocuserOpen) ShowOnJogWindow(text);
            WaitSeconds(kSimulatedPollSeconds);
        } else {
            bool commanded = true;
            if (UsesRoboFocusControlProgram())
                RoboFocusControl().actGoToPosition(target);
            else if (FocuserIsAbsolute())
                Driver().Move(target);
            else
                commanded = CommandRelativeMove(target);

            // Every identifier polls every 0.1 s here; the RoboFocus ones until the position
            // read is the target, with no answer test.
            if (!noWait && commanded && !boolOperationFailed) {
                if (IsRoboFocusProgId()) {
                    MoveDeadline deadline;
                    int32_t p = 0;
                    do {
                        Services().Pump();
                        WaitSeconds(kSimulatedPollSeconds);
                        if (!ignoreStop && Services().StopRequested()) break;
                        p = GetFocuserPosition();
                        ShowFocuserPosition(p);
                        if (deadline.Expired()) break;
                    } while (p != target);
                } else {
                    WaitWhileMoving(kSimulatedPollSeconds, ignoreStop);
                }
            }
        }
        FinishSingleMove(noWait);
    } catch (const vb::VbError& e) {
        ReportFocuserError(
            e, {"Focuser link failed: Sub MoveSimFocuserTo", "modComponents Sub MoveSimFocuserTo"});
        boolOperationFailed = true;
    }
}

double SimulatedHFRCurve(double d) {
    const double a = kCurveMinimum;
    const double pi = 4 * std::atan(1.0);
    const double x = (kCurveSlopeFactor * d) / (a * a * pi);
    return a * std::sqrt(1 + x * x);
}

void SimulateHFR(int32_t position, int32_t bestFocus) {
    const float r = RandomFromClock();
    const int k = static_cast<int>(std::floor(kNoiseValues * static_cast<double>(r)));
    const double divisor = boolAutofocusRunning ? kRunningNoiseDivisor : kIdleNoiseDivisor;
    const float noise = static_cast<float>((k - kNoiseCentre) / divisor);

    const int32_t d = vb::CheckedInt32(static_cast<int64_t>(position) - bestFocus);
    sngHFR = static_cast<float>(SimulatedHFRCurve(d));
    sngHFR = sngHFR + noise;
}
