/*
 * Runs the ASCOM telescope driver: choosing, loading, connecting, disconnecting and the setup
 * dialog, the readings of position, sidereal time and site, and slews. The driver lives in
 * objTelescopeDriver, and every operation on it goes through a DriverUse. A DriverUse holds its
 * own shared reference and counts itself in intTelescopeOperations, so events let through by
 * DoEvents can drop the program's reference without destroying an object in use. Failures pass
 * through ReportFailure with a Report for each procedure, which chooses log only or pop-ups, how
 * long they last, and the text's form. Site readings fall back to stored settings when the driver
 * cannot answer, and sidereal time falls back to being computed from the longitude.
 */
#include "polaralign/modComponentsTelescope.h"

#include <cmath>
#include <memory>

#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "platform/ascom/Astro32.h"
#include "platform/ascom/Chooser.h"
#include "platform/ascom/Profile.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/Utilities.h"
#include "polaralign/core/PolarMath.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmPopupMsg.h"
#include "polaralign/frmTelescope.h"

namespace brindlecourt {

// Set by DisconnectTelescope before it lets events run; in this file only
// ResetBrindlecourtTelescopeLink clears it.
bool boolDisconnectPending = false;
// The number of live DriverUse objects; while it is nonzero, a driver call is in progress.
int intTelescopeOperations = 0;

namespace {

const QString kCrLf = vb::kCrLf;
const QString kSetupHint = "Telescope Setup tab";
const QString kCheckSetupHint = "Check Telescope Setup Tab";
// ChooseTelescope closes the pop-up only while it still shows exactly this text, so a message from
// LoadTelescope that replaced it stays on screen.
const QString kLoadingText = "Loading ASCOM Telescope" + kCrLf + "Please Wait";
// Pop-ups that stay until the next one replaces them or they are closed.
constexpr double kStayingPopupSeconds = 1000;
constexpr double kReportSeconds = 5;
constexpr double kTheSkyConnectSeconds = 3;
// Up to 4 connection rounds with 3 s waits, so about 12 s of waiting besides the attempts
// themselves.
constexpr int kConnectionRounds = 4;
constexpr double kConnectionRetrySeconds = 3;
constexpr int kSlewTrials = 5;
// In milliseconds, because it goes to WaitForMilliseconds.
constexpr double kSlewRetryMs = 3000;
constexpr double kSlewPollSeconds = 1;
constexpr double kDecRereadSeconds = 0.1;

// How a procedure reports a failure.
struct Report {
    const char* label;      // "modComponents Sub ChooseTelescope"
    bool popups;            // false: the log only
    bool messageTime;       // pop-ups last the message display time, else 5 s
    bool withSource;        // other failures begin with the error's source
    const QString* hint;    // shown under "Telescope link failed"
    bool linkCases = true;  // 91 and driver errors have their own forms
};

const Report kChoose{"modComponents Sub ChooseTelescope", true, false, false, &kSetupHint};
const Report kLoad{"modComponents Sub LoadTelescope", true, false, false, &kSetupHint};
const Report kConnect{"modComponents Sub ConnectTelescope", true, false, false, &kSetupHint};
const Report kDisconnect{"modComponents Sub DisconnectTelescope", true, false, true, &kSetupHint};
const Report kSetup{"modComponents Sub SetupTelescope", true, true, true, &kSetupHint};
// Dec and slew failures point the user at checking the setup tab instead of the plain tab name.
const Report kDec{"modComponents Function GetTelescopeDec", true, true, true, &kCheckSetupHint};
const Report kSlew{"modComponents Sub SlewToCoordinates", true, true, true, &kCheckSetupHint};
// The readings of RA, sidereal time and site only log their failures and show no pop-up.
const Report kRA{"modComponents Function GetTelescopeRA", false, false, false, nullptr};
const Report kSidereal{"modComponents Function SiderealTime", false, false, false, nullptr};
const Report kLatitude{"modComponents Function SiteLatitude", false, false, false, nullptr};
const Report kLongitude{"modComponents Function SiteLongitude", false, false, false, nullptr};
// The friendly-name lookup turns off linkCases, so a 91 or a driver error gets the generic text.
const Report kFriendly{
    "modComponents Sub GetTelescopeFriendlyName", false, false, false, nullptr, false};

void ReportFailure(const vb::VbError& e, const Report& r) {
    const QString label = r.label;
    // messageTime chooses the duration for the link-failure and generic pop-ups; a driver
    // exception's pop-up always lasts 5 s.
    const double seconds = r.messageTime ? Services().MessageDisplayTime() : kReportSeconds;
    const QString description = QString::fromStdString(e.Description());
    if (r.linkCases && e.Number() == vb::kErrObjectNotSet) {
        // The "modComponents " prefix is cut from the label. For example, "modComponents Sub
        // LoadTelescope" is logged as "Telescope link failed: Sub LoadTelescope".
        AddToLog("Telescope link failed: " + label.mid(QString("modComponents ").size()));
        if (r.popups) ShowPopupMessage("Telescope link failed" + kCrLf + *r.hint, seconds);
        return;
    }
    if (r.linkCases && e.Number() == ascom::kErrDriverException) {
        // Driver exceptions leave their bare description in strMessage; other failures leave the
        // full report text there.
        strMessage = description;
        if (r.popups) ShowPopupMessage("ASCOM Telescope" + kCrLf + description, kReportSeconds);
        AddToLog("ASCOM Telescope: " + description);
        return;
    }
    strMessage = QString::fromStdString(r.withSource ? vb::DeviceErrorReportText(e, r.label)
                                                     : vb::ErrorReportText(e, r.label));
    AddToLog(strMessage);
    if (r.popups) ShowPopupMessage(strMessage, seconds);
}

// An operation on the driver: holds its own reference, so that the polling tick can let
// go of the program's without pulling the object from under it.
class DriverUse {
  public:
    // The reference is copied when the object is made, so a later reset of objTelescopeDriver
    // leaves this use intact. The destructor also lowers the count during exception unwinding.
    DriverUse() : driver_(objTelescopeDriver) { ++intTelescopeOperations; }
    ~DriverUse() { --intTelescopeOperations; }
    DriverUse(const DriverUse&) = delete;
    DriverUse& operator=(const DriverUse&) = delete;
    // A call on no driver raises 91.
    ascom::ITelescope& operator*() const {
        // No driver raises 91, which ReportFailure treats as "Telescope link failed".
        if (!driver_) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
        return *driver_;
    }
    ascom::ITelescope* operator->() const { return &**this; }

  private:
    std::shared_ptr<ascom::ITelescope> driver_;
};

bool IsSimulatorTelescope(const QString& progId) {
    return progId.compare(kSimulatorTelescopeProgId, Qt::CaseInsensitive) == 0;
}

// Closes the pop-up window when it is loaded (and, when asked, only while it still shows
// the given text).
void ClosePopupShowing(const QString* text) {
    // Does nothing when the pop-up form is absent or not loaded.
    vb::VbForm* popup = vb::Forms::Find("frmPopupMsg");
    if (!popup || !popup->IsLoaded()) return;
    if (text) {
        auto* box = vb::FindControl<vb::VbMultiLineTextBox>(popup, "txtMsg");
        if (!box || box->Text() != *text) return;
    }
    popup->Unload();
}

// The stored site value; a failure when it is empty or not a number.
TelescopeReading StoredSite(const QString& key, const QString& missingLine, const Report& r) {
    // An empty setting is only logged, with no pop-up. A non-numeric one is reported as a type
    // mismatch with the program's title as its source, through the caller's Report.
    const QString text = GetMainSetting(key, "").trimmed();
    if (text.isEmpty()) {
        AddToLog(missingLine);
        return {0, false};
    }
    double value = 0;
    if (!ReadStoredNumber(text, value)) {
        ReportFailure(vb::VbError(vb::kErrTypeMismatch, vb::AppTitle(),
                                  vb::RuntimeErrorDescription(vb::kErrTypeMismatch)),
                      r);
        return {0, false};
    }
    return {value, true};
}

}  // namespace

void ResetBrindlecourtTelescopeLink() {
    ResetTelescopeLink();
    boolDisconnectPending = false;
    // The operation count is forced to zero, so this must not run while a DriverUse is alive.
    intTelescopeOperations = 0;
}

void ChooseTelescope() {
    try {
        auto chooser = vb::CreateObject<ascom::IChooser>(ascom::kChooserProgId);
        chooser->SetDeviceType("Telescope");
        // The Chooser is preselected with the current ProgID, and its answer replaces
        // strTelescopeProgID.
        strTelescopeProgID =
            QString::fromStdString(chooser->Choose(strTelescopeProgID.toStdString()));
        strTelescopeName = brindlecourt::GetTelescopeFriendlyName(strTelescopeProgID);
        vb::Form<frmTelescope>().txtTelescopeName->SetText(strTelescopeName);
        // LoadTelescope catches its own errors, so the steps after it still run when loading
        // fails.
        SaveMainSetting("MyTelescopeID", strTelescopeProgID);
        // The pop-up stays until LoadTelescope's messages replace it or ClosePopupShowing closes
        // it.
        ShowPopupMessage(kLoadingText, kStayingPopupSeconds);
        LoadTelescope();
        ClosePopupShowing(&kLoadingText);
        vb::Form<frmTelescope>().SetVisible(true);
    } catch (const vb::VbError& e) {
        ReportFailure(e, kChoose);
    }
}

void LoadTelescope() {
    try {
        // An already-connected telescope is left as it is, and no new driver object is made.
        if (::TelescopeIsConnected()) return;
        PauseWithDoEvents();
        // Replaces the program's driver; the old object survives only as long as some DriverUse
        // still holds it.
        objTelescopeDriver = vb::CreateObject<ascom::ITelescope>(strTelescopeProgID.toStdString());
        // Held from its creation: the window's tick that the pop-up lets through finds it not
        // yet connected and would otherwise let go of it before it is linked.
        DriverUse driver;
        strTelescopeName = brindlecourt::GetTelescopeFriendlyName(strTelescopeProgID);
        ShowPopupMessage(
            " Connecting " + kCrLf + kCrLf + strTelescopeName + kCrLf + kCrLf + " Please Wait ",
            kStayingPopupSeconds);
        driver->SetConnected(true);
        vb::DoEvents();
        PauseWithDoEvents();
        // TheSky gets 3 more seconds before Connected is read.
        if (strTelescopeProgID.compare(kTheSkyTelescopeProgId, Qt::CaseInsensitive) == 0)
            Wait(kTheSkyConnectSeconds);
        // Set from the ProgID whether or not the connection succeeds.
        boolSimulatorTelescope = IsSimulatorTelescope(strTelescopeProgID);
        if (driver->Connected() == true) {
            const QString name = QString::fromStdString(driver->Name());
            AddToLog("Telescope " + name + " is connected");
            ShowPopupMessage(name + kCrLf + " is connected", kReportSeconds);
        } else {
            AddToLog(strTelescopeName + " is not connected");
            ShowPopupMessage(strTelescopeName + kCrLf + " is not connected", kReportSeconds);
        }
    } catch (const vb::VbError& e) {
        ReportFailure(e, kLoad);
    }
}

void ConnectTelescope() {
    try {
        LoadTelescope();
    } catch (const vb::VbError& e) {
        ReportFailure(e, kConnect);
    }
}

// Each round tries to connect, waits 3 s, lets events run and checks again. A stop request ends
// the wait early. Nothing is returned, so callers must check the connection themselves.
void WaitForTelescopeConnection() {
    if (::TelescopeIsConnected()) return;
    for (int round = 0; round < kConnectionRounds; ++round) {
        ConnectTelescope();
        if (boolStopRequested) return;
        Wait(kConnectionRetrySeconds);
        PauseWithDoEvents();
        if (boolStopRequested) return;
        if (::TelescopeIsConnected()) return;
    }
}

void DisconnectTelescope() {
    try {
        // The flag is set and events run before the driver is told to disconnect.
        boolDisconnectPending = true;
        vb::DoEvents();
        {
            // The scope ends the DriverUse's reference and count before the program's reference is
            // dropped below. If SetConnected raises, the reset and the log are skipped and the
            // flag stays set.
            DriverUse driver;
            driver->SetConnected(false);
        }
        objTelescopeDriver.reset();
        vb::DoEvents();
        AddToLog(strTelescopeName + " is disconnected");
        vb::Form<frmTelescope>().txtTelescopeSelectionStatus->SetText(" Not Connected");
    } catch (const vb::VbError& e) {
        ReportFailure(e, kDisconnect);
    }
}

void SetupTelescope() {
    try {
        // The dialog runs on a new object that becomes the program's driver. If the telescope was
        // connected before, that object is dropped and LoadTelescope makes another and connects
        // it; if not, DisconnectTelescope unlinks and releases it.
        const bool connected = ::TelescopeIsConnected();
        if (connected) DisconnectTelescope();
        auto driver = vb::CreateObject<ascom::ITelescope>(strTelescopeProgID.toStdString());
        objTelescopeDriver = driver;
        driver->SetupDialog();
        if (connected) {
            objTelescopeDriver.reset();
            vb::DoEvents();
            ConnectTelescope();
        } else {
            DisconnectTelescope();
        }
    } catch (const vb::VbError& e) {
        ReportFailure(e, kSetup);
    }
}

QString GetTelescopeFriendlyName(const QString& progId) {
    try {
        auto profile = vb::CreateObject<ascom::IProfile>(ascom::kProfileProgId);
        profile->SetDeviceType("Telescope");
        // The driver's entry is read with an empty value name. A failure gives an empty name and
        // is only logged.
        return QString::fromStdString(profile->GetValue(progId.toStdString(), ""));
    } catch (const vb::VbError& e) {
        ReportFailure(e, kFriendly);
        return {};
    }
}

TelescopeReading GetTelescopeRA() {
    try {
        DriverUse driver;
        // The driver's RA is passed through NormalizeHours before it is returned.
        return {NormalizeHours(driver->RightAscension()), true};
    } catch (const vb::VbError& e) {
        ReportFailure(e, kRA);
        return {0, false};
    }
}

TelescopeReading GetTelescopeDec() {
    // Only values from -90 to 90 count as legal; NaN fails both comparisons.
    const auto legal = [](double dec) { return dec >= -90 && dec <= 90; };
    DriverUse driver;
    try {
        // When the telescope is not connected, dec starts as kFailedTelescopeReading and the loop
        // below still reads from the driver.
        double dec = kFailedTelescopeReading;
        if (::TelescopeIsConnected()) {
            vb::DoEvents();
            dec = driver->Declination();
        }
        // Illegal values are read again 0.1 s apart, with kDecReads reads in all at most.
        for (int read = 1; !legal(dec) && read < kDecReads; ++read) {
            vb::DoEvents();
            Wait(kDecRereadSeconds);
            dec = driver->Declination();
        }
        if (legal(dec)) return {dec, true};
        // The last illegal value is logged, and the call then falls through to the failed reading.
        AddToLog("Telescope " + QString::fromStdString(driver->Name()) +
                 " returned illegal Dec value of: " + QString::fromStdString(vb::NumberText(dec)));
    } catch (const vb::VbError& e) {
        ReportFailure(e, kDec);
    }
    return {kFailedTelescopeReading, false};
}

bool SlewToCoordinates(double raHours, double decDeg) {
    DriverUse driver;
    try {
        // The RA is normalized once and used for every trial and for the direct call.
        const double ra = NormalizeHours(raHours);
        // Trials: the driver may refuse while it settles from an earlier move.
        bool accepted = false;
        int trial = 1;
        for (; trial <= kSlewTrials; ++trial) {
            if (::TelescopeMoveIsSuccessful(ra, decDeg)) {
                accepted = true;
                break;
            }
            // Each refusal is logged with its trial number. A stop request is checked both before
            // and after the 3000 ms wait.
            AddToLog("Telescope Slew failed on Trial " + QString::number(trial));
            if (boolStopRequested) return false;
            objAscomUtil->WaitForMilliseconds(kSlewRetryMs);
            if (boolStopRequested) return false;
        }
        // A start that took more than one trial is given once more, directly.
        if (!(accepted && trial == 1)) driver->SlewToCoordinatesAsync(ra, decDeg);

        // The wait: until the mount stops, Stop is pressed or the bound is reached.
        const double startMs = vb::Clock::Instance().NowMs();
        // Slewing is polled once a second, and true is returned only when it reads false.
        while (driver->Slewing() == true) {
            if (boolStopRequested) {
                AbortTelescopeSlew();
                return false;
            }
            // The time limit is kept in milliseconds on the shared clock. Both a stop request and
            // a timeout abort the slew and return false.
            if (vb::Clock::Instance().NowMs() - startMs >= kSlewTimeLimitSeconds * 1000) {
                AddToLog("Telescope slew timed out");
                AbortTelescopeSlew();
                return false;
            }
            Wait(kSlewPollSeconds);
        }
        return true;
    } catch (const vb::VbError& e) {
        ReportFailure(e, kSlew);
        return false;
    }
}

void AbortTelescopeSlew() {
    try {
        DriverUse driver;
        // AbortSlew is sent only while the mount reports slewing. Its failures are only logged, so
        // the slew's own exit paths raise no second pop-up.
        if (driver->Slewing() == true) driver->AbortSlew();
    } catch (const vb::VbError& e) {
        AddToLog(QString::fromStdString(
            vb::DeviceErrorReportText(e, "modComponents Sub AbortTelescopeSlew")));
    }
}

TelescopeReading SiderealTime() {
    try {
        DriverUse driver;
        // Any VbError here, including 91 when there is no driver, falls through to computing the
        // time from the longitude.
        return {driver->SiderealTime(), true};
    } catch (const vb::VbError&) {
        // No driver, not connected or a driver error: the site's own sidereal time.
    }
    try {
        const TelescopeReading longitude = SiteLongitude();
        if (!longitude.ok) return {0, false};
        // The longitude is turned from degrees into radians for now_lst. For example, -90 degrees
        // becomes -pi/2.
        return {ascom::now_lst(longitude.value * kPi / 180), true};
    } catch (const vb::VbError& e) {
        ReportFailure(e, kSidereal);
        return {0, false};
    }
}

bool TelescopeCoordinatesOfDate() {
    try {
        DriverUse driver;
        // Any failure, including having no driver, counts as not of date.
        return driver->EquatorialSystem() == ascom::kEquOfDate;
    } catch (const vb::VbError&) {
        return false;
    }
}

TelescopeReading SiteLatitude() {
    try {
        DriverUse driver;
        return {driver->SiteLatitude(), true};
    } catch (const vb::VbError&) {
        // When the driver has no answer, the stored setting is used; with a missing or bad setting
        // the reading fails.
        return StoredSite("SiteLatitude", "Please set site latitude", kLatitude);
    }
}

TelescopeReading SiteLongitude() {
    try {
        DriverUse driver;
        return {driver->SiteLongitude(), true};
    } catch (const vb::VbError&) {
        return StoredSite("SiteLongitude", "Please set site longitude", kLongitude);
    }
}

std::optional<ObservingSite> ObservingSiteNow(QString& why) {
    const TelescopeReading lat = SiteLatitude();
    const TelescopeReading lon = SiteLongitude();
    // Either reading failing ends the call, and why says what went wrong.
    if (!lat.ok || !lon.ok) {
        why = "Could not read the observing site";
        return std::nullopt;
    }
    // The negated comparisons let NaN fail too, because !(fabs(NaN) <= 90) is true. For example, a
    // latitude of 95 gives "The observing site is not valid: latitude 95, longitude ...".
    if (!(std::fabs(lat.value) <= 90) || !(std::fabs(lon.value) <= 180)) {
        why = "The observing site is not valid: latitude " +
              QString::fromStdString(vb::NumberText(lat.value)) + ", longitude " +
              QString::fromStdString(vb::NumberText(lon.value));
        return std::nullopt;
    }
    // The height starts at 0 and is replaced by the driver's elevation when it can be read.
    ObservingSite site{lat.value, lon.value, 0};
    try {
        DriverUse driver;
        site.heightM = driver->SiteElevation();
    } catch (const vb::VbError&) {
        site.heightM = 0;  // no driver or no height: sea level is near enough for refraction
    }
    return site;
}

}  // namespace brindlecourt
