// The telescope link's position readings, slews, park and side of the meridian.

#include <QDateTime>
#include <memory>

#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "common/modUtilityTime.h"
#include "devices/focuser_telescope/TelescopeReport.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "platform/vb/Clock.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

using telescopecore::kFailedReading;

namespace {

const QString kUseHint = "Check Telescope Setup Tab";
// An out-of-range reading is read again this often, this far apart.
constexpr int kIllegalReadRetries = 11;
constexpr double kIllegalReadRetrySeconds = 0.1;
constexpr int kSlewTrials = 5;
constexpr double kSlewTrialWaitMs = 3000;
constexpr double kSlewPollSeconds = 1;

// The position member, re-read while out of range; -1000 after an error or when the value
// never comes into range.
template <typename Read, typename Legal>
double ReadPosition(Read read, Legal legal, const char* valueName, const QString& label) {
    try {
        double value = kFailedReading;
        if (TelescopeIsConnected()) {
            Services().Pump();
            value = read(telescopelink::Driver());
        }
        for (int i = 0; i < kIllegalReadRetries && !legal(value); ++i) {
            Services().Pump();
            WaitSeconds(kIllegalReadRetrySeconds);
            value = read(telescopelink::Driver());
        }
        if (!legal(value)) {
            Services().AddToLog("Telescope " +
                                QString::fromStdString(telescopelink::Driver().Name()) +
                                " returned illegal " + valueName +
                                " value of: " + QString::fromStdString(vb::NumberText(value)));
            // Every caller takes -1000 as a failed reading; an illegal value would be used.
            return kFailedReading;
        }
        return value;
    } catch (const vb::VbError& e) {
        telescopelink::ReportTelescopeError(e, label, kUseHint);
        return kFailedReading;
    }
}

void LogAndShow(const QString& text, const QString& shown) {
    Services().AddToLog(text);
    Services().ShowPopupMessage(shown, Services().MessageDisplayTime());
}

// Park or unpark when the mount says it can; then runs done.
template <typename Can, typename Act, typename Done>
void ParkCommand(Can can, Act act, Done done, const char* method, const QString& label) {
    telescopelink::Reported(label, kUseHint, [&] {
        ascom::ITelescope& t = telescopelink::Driver();
        if (can(t) == true) {
            act(t);
            done();
        } else {
            LogAndShow(QString("Telescope does not support ") + method + " Method",
                       QString("Telescope does not support") + vb::kCrLf + method + " Method");
        }
    });
}

// A driver may return from Park while its mount still slews to the park position, and an
// Unpark may end that slew before it arrives: "Telescope Parked" waits for the mount to say
// it is parked. The driver is asked each second, up to the slew bound; an Unpark, a new park,
// another driver or a reading that fails (a lost link) ends the watch without the line.
constexpr const char* kParked = "Telescope Parked";
constexpr double kParkPollMs = 1000;
int parkWatch = 0;  // the clock's next look at the park, 0 when none is pending

void WatchPark(const std::weak_ptr<ascom::ITelescope>& parking, double startMs) {
    parkWatch = 0;
    const std::shared_ptr<ascom::ITelescope> driver = parking.lock();
    if (!driver || driver != objTelescopeDriver) return;
    bool parked = false;
    try {
        parked = driver->AtPark();
    } catch (const vb::VbError&) {
        return;
    }
    if (parked) {
        LogAndShow(kParked, kParked);
        return;
    }
    vb::Clock& clock = vb::Clock::Instance();
    if (clock.NowMs() + kParkPollMs > startMs + kSlewWaitLimitSeconds * 1000) return;
    parkWatch = clock.CallAfter(kParkPollMs, [parking, startMs] { WatchPark(parking, startMs); });
}

}  // namespace

namespace telescopelink {

void EndParkWatch() {
    if (parkWatch != 0) vb::Clock::Instance().Cancel(parkWatch);
    parkWatch = 0;
}

}  // namespace telescopelink

double GetTelescopeRA() {
    return ReadPosition([](ascom::ITelescope& t) { return t.RightAscension(); },
                        telescopecore::RaIsLegal, "RA", "modComponents Function GetTelescopeRA");
}

double GetTelescopeDec() {
    return ReadPosition([](ascom::ITelescope& t) { return t.Declination(); },
                        telescopecore::DecIsLegal, "Dec", "modComponents Function GetTelescopeDec");
}

bool TelescopeMoveIsSuccessful(double ra, double dec) {
    try {
        telescopelink::Driver().SlewToCoordinatesAsync(ra, dec);
        return true;
    } catch (const vb::VbError& e) {
        if (strTelescopeProgID == kGeminiTelescopeProgId)
            Services().AddToLog(QString::fromStdString(
                vb::DeviceErrorReportText(e, "modComponents Function TelescopeMoveIsSuccessful")));
        return false;
    }
}

bool SlewToCoordinates(double ra, double dec) {
    try {
        // Trials: a driver may refuse a slew for a moment after another command.
        bool started = false;
        bool firstTrialFailed = false;
        for (int trial = 1; trial <= kSlewTrials; ++trial) {
            if (TelescopeMoveIsSuccessful(ra, dec)) {
                started = true;
                break;
            }
            if (trial == 1) firstTrialFailed = true;
            Services().AddToLog("Telescope Slew failed on Trial " + QString::number(trial));
            if (!objAscomUtil) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
            objAscomUtil->WaitForMilliseconds(kSlewTrialWaitMs);
        }
        // A direct start once more after a refused first trial.
        if (firstTrialFailed) {
            telescopelink::Driver().SlewToCoordinatesAsync(ra, dec);
            started = true;
        }
        // Wait for the end of the slew, aborting it on a stop and at the bound.
        bool aborted = false;
        int waitedSeconds = 0;
        while (telescopelink::Driver().Slewing() == true) {
            if (waitedSeconds >= kSlewWaitLimitSeconds) {
                Services().AddToLog("Telescope slew did not end within " +
                                    QString::number(kSlewWaitLimitSeconds) + " seconds");
                AbortTelescopeSlew();
                return false;
            }
            if (Services().StopRequested()) {
                AbortTelescopeSlew();
                aborted = true;
            }
            WaitSeconds(kSlewPollSeconds);
            waitedSeconds += static_cast<int>(kSlewPollSeconds);
        }
        return started && !aborted;
    } catch (const vb::VbError& e) {
        telescopelink::ReportTelescopeError(e, "modComponents Sub SlewToCoordinates", kUseHint);
        return false;
    }
}

void AbortTelescopeSlew() {
    try {
        telescopelink::Driver().AbortSlew();
        LogAndShow("Telescope Slew Aborted", "Telescope Slew Aborted");
    } catch (const vb::VbError& e) {
        telescopelink::ReportPlain(e, "modComponents Sub AbortTelescopeSlew");
    }
}

void ParkTelescope() {
    ParkCommand([](ascom::ITelescope& t) { return t.CanPark(); },
                [](ascom::ITelescope& t) {
                    telescopelink::EndParkWatch();
                    t.Park();
                },
                [] { WatchPark(objTelescopeDriver, vb::Clock::Instance().NowMs()); }, "Park",
                "modComponents Sub ParkTelescope");
}

void UnParkTelescope() {
    ParkCommand([](ascom::ITelescope& t) { return t.CanUnpark(); },
                [](ascom::ITelescope& t) {
                    t.Unpark();
                    telescopelink::EndParkWatch();
                },
                [] { LogAndShow("Telescope Unparked", "Telescope Unparked"); }, "Unpark",
                "modComponents Sub UnParkTelescope");
}

bool TelescopeIsSlewing() {
    try {
        return telescopelink::Driver().Slewing() == true;
    } catch (const vb::VbError& e) {
        telescopelink::ReportPlain(e, "modComponents Sub TelescopeIsSlewing");
        return false;
    }
}

std::optional<int16_t> GetTelescopeMeridianSide() {
    if (!TelescopeIsConnected()) return std::nullopt;
    const double ra = GetTelescopeRA();
    const double zone =
        vb::CDblText(Services().GetProfileValue("MeridianFlipZone", "5").toStdString());
    if (ra == kFailedReading) return telescopecore::kSideUnread;
    const double hourAngleDeg = 15 * GetHourAngle(ra);
    return telescopecore::MeridianSideForHourAngle(hourAngleDeg, zone, intMeridianSide);
}

void UpdateTelescopeMeridianSide() {
    const int16_t side = GetTelescopeMeridianSide().value_or(telescopecore::kSideUndetermined);
    if (side != intMeridianSide && side >= -1 && side <= 1) intMeridianSide = side;
}
