/*
 * Holds the telescope link's state in file globals and carries the link through its life. That
 * covers choosing a driver, creating and connecting it, disconnecting, the driver's setup dialog,
 * the connection test with retries, and copying the mount's site into the profile.
 * TelescopeIsConnected is the test the others rely on. ConnectTelescope wraps LoadTelescope and
 * sets the motion buttons from the result. Pop-ups, pumps and waits let other handlers run and
 * possibly release objTelescopeDriver, so code past them reaches the driver through HeldDriver or
 * a local copy.
 */
#include "devices/focuser_telescope/modComponentsTelescope.h"

#include <QCoreApplication>

#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/TelescopeReport.h"
#include "platform/ascom/Chooser.h"
#include "platform/ascom/Profile.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/core/VbFormat.h"

using telescopecore::kFailedReading;

// Shared ownership lets a caller's copy keep the driver alive when this pointer is reset.
std::shared_ptr<ascom::ITelescope> objTelescopeDriver;
QString strTelescopeProgID;
QString strTelescopeName;
bool boolTelescopeLinkLost = false;
bool boolTelescopeLinkBeingMade = false;
int16_t intMeridianSide = 0;

namespace {

const QString kSetupHint = "Telescope Setup tab";
// A pop-up that stays until the next one replaces it.
constexpr double kConnectingPopupSeconds = 1000;
// TheSky's link comes up a moment after it is asked for.
constexpr double kTheSkyConnectSeconds = 3;
constexpr int kConnectionAttempts = 4;
constexpr double kConnectionRetrySeconds = 3;

QString LinkMessageSecondsText() {
    // The connected and not-connected messages last the System file's message time.
    if (strSystemIniFile.isEmpty()) return "3";
    // Reached only when a System file is named; otherwise the text is 3.
    return iniGetData("User", "MsgDisplayTime", "3", strSystemIniFile);
}

double LinkMessageSeconds() {
    bool ok = false;
    const double s = LinkMessageSecondsText().trimmed().toDouble(&ok);
    // Text that does not parse as a number falls back to 3 seconds.
    return ok ? s : 3;
}

QString DriverName() {
    return QString::fromStdString(telescopelink::HeldDriver()->Name());
}

// Marks a link being made for as long as it lives; a link made inside another one's wait
// leaves the mark to the outer one.
class LinkBeingMade {
  public:
    // Saves the outer mark before setting it: a nested link restores true on exit, and the
    // outermost one restores false.
    LinkBeingMade() : outer_(boolTelescopeLinkBeingMade) { boolTelescopeLinkBeingMade = true; }
    ~LinkBeingMade() { boolTelescopeLinkBeingMade = outer_; }
    LinkBeingMade(const LinkBeingMade&) = delete;
    LinkBeingMade& operator=(const LinkBeingMade&) = delete;

  private:
    bool outer_;
};

}  // namespace

void ResetTelescopeLink() {
    telescopelink::EndParkWatch();
    objTelescopeDriver.reset();
    strTelescopeProgID.clear();
    strTelescopeName.clear();
    boolTelescopeLinkLost = false;
    boolTelescopeLinkBeingMade = false;
    intMeridianSide = 0;
}

void ChooseTelescope() {
    // Each pass stores the choice in the window and the profile before checking it, so a refused
    // hub pick is overwritten by the next pass. Any other result, an empty one included, ends the
    // loop.
    telescopelink::Reported("modComponents Sub ChooseTelescope", kSetupHint, [] {
        const QString previous = strTelescopeProgID;
        auto chooser = vb::CreateObject<ascom::IChooser>(ascom::kChooserProgId);
        chooser->SetDeviceType("Telescope");
        for (;;) {
            strTelescopeProgID =
                QString::fromStdString(chooser->Choose(strTelescopeProgID.toStdString()));
            strTelescopeName = GetTelescopeFriendlyName(strTelescopeProgID);
            telescopelink::SetWindowText("txtTelescopeName", strTelescopeName);
            Services().SaveProfileValue("MyTelescopeID", strTelescopeProgID);
            if (strTelescopeProgID != kTelescopeHubProgId) return;
            vb::MsgBox(QString("     Selecting Kestrava Telescope Hub is not permitted.    ") +
                           vb::kCrLf + vb::kCrLf + "     Click OK and choose a new telescope.",
                       vb::vbOKOnly);
            // The previous ID is handed to the chooser again as its preselection.
            strTelescopeProgID = previous;
        }
    });
}

void LoadTelescope() {
    try {
        // A stored hub ID sends the user to the chooser before anything connects.
        if (strTelescopeProgID == kTelescopeHubProgId) ChooseTelescope();
        if (TelescopeIsConnected()) return;
        PauseWithDoEvents();
        // Lives to the end of the try block, so the mark is restored both on return and on a
        // raised error.
        const LinkBeingMade linking;
        // Assigning releases the program's hold on any earlier driver.
        objTelescopeDriver = vb::CreateObject<ascom::ITelescope>(strTelescopeProgID.toStdString());
        // A new link: an earlier one's loss, which the window's first tick after this link
        // would act on, is not this one's.
        boolTelescopeLinkLost = false;
        strTelescopeName = GetTelescopeFriendlyName(strTelescopeProgID);
        const QString br = vb::kCrLf;
        Services().ShowPopupMessage(
            " Connecting " + br + br + strTelescopeName + br + br + " Please Wait ",
            kConnectingPopupSeconds);
        // The pop-up and the waits let other handlers run, and one may end the link: the driver
        // is read again after each, and held through the calls into it.
        telescopelink::HeldDriver()->SetConnected(true);
        Services().Pump();
        PauseWithDoEvents();
        if (strTelescopeProgID == kTheSkyTelescopeProgId) WaitSeconds(kTheSkyConnectSeconds);
        const ascom::NullableBool connected = telescopelink::HeldDriver()->Connected();
        // A reading that is neither true nor false logs and shows nothing.
        if (connected == true) {
            Services().AddToLog("Telescope " + DriverName() + " is connected");
            Services().ShowPopupMessage("Telescope" + br + DriverName() + br + " is connected",
                                        LinkMessageSeconds());
        } else if (connected == false) {
            Services().AddToLog("Telescope " + strTelescopeName + " is not connected");
            Services().ShowPopupMessage("Telescope" + br + DriverName() + br + "is not connected",
                                        LinkMessageSeconds());
        }
        // Only the exact profile text "True" turns site saving on.
        if (Services().GetProfileValue("UseTelescopeSiteLocation", "False") == "True" &&
            TelescopeIsConnected())
            SaveTelescopeSiteLocation();
    } catch (const vb::VbError& e) {
        telescopelink::ReportTelescopeError(e, "modComponents Sub LoadTelescope", kSetupHint);
        Services().AddToLog("Telescope " + strTelescopeName + " is not connected");
    }
}

void ConnectTelescope() {
    telescopelink::Reported("modComponents Sub ConnectTelescope", kSetupHint, [] {
        LoadTelescope();
        // LoadTelescope reports its own errors, so what this wrapper reports comes from this read,
        // such as 91 when no driver was created. A reading that is unknown or false disables the
        // buttons.
        if (telescopelink::HeldDriver()->Connected() == true)
            EnableTelescopeButtons();
        else
            DisableTelescopeButtons();
    });
}

void DisconnectTelescope() {
    // Set before anything that can yield, so handlers running inside the pumps already see the
    // link as lost.
    boolTelescopeLinkLost = true;
    try {
        Services().Pump();
        telescopelink::HeldDriver()->SetConnected(false);
        Services().Pump();
        // The program's driver is released only after the driver has been told to disconnect.
        objTelescopeDriver.reset();
        Services().AddToLog(strTelescopeName + " is disconnected");
        telescopelink::SetWindowText("txtRA", "Not Connected");
        telescopelink::SetWindowText("txtDec", "See Setup Tab");
        for (const char* box : {"txtLMHA", "txtLST", "txtAlt", "txtAz"})
            telescopelink::SetWindowText(box, "");
        telescopelink::SetWindowText("txtTelescopeSelectionStatus", " Not Connected");
        DisableTelescopeButtons();
    } catch (const vb::VbError& e) {
        telescopelink::ReportTelescopeError(e, "modComponents Sub DisconnectTelescope", kSetupHint);
        // On failure the buttons and the driver are still dropped, but the text boxes keep their
        // values.
        DisableTelescopeButtons();
        objTelescopeDriver.reset();
    }
}

void SetupTelescope() {
    telescopelink::Reported("modComponents Sub SetupTelescope", kSetupHint, [] {
        // The driver is held through its dialog, in which the window's tick may let go of the
        // program's.
        if (TelescopeIsConnected()) {
            // Connected: the link is closed, a fresh driver shows its dialog and is released, and
            // the link is remade with the new settings.
            DisconnectTelescope();
            const auto driver =
                vb::CreateObject<ascom::ITelescope>(strTelescopeProgID.toStdString());
            objTelescopeDriver = driver;
            driver->SetupDialog();
            objTelescopeDriver.reset();
            Services().Pump();
            ConnectTelescope();
        } else {
            const auto driver =
                vb::CreateObject<ascom::ITelescope>(strTelescopeProgID.toStdString());
            objTelescopeDriver = driver;
            driver->SetupDialog();
            // Not connected: disconnecting afterwards sets the link-lost flag, clears the text
            // boxes and drops the program's hold on the dialog's driver.
            DisconnectTelescope();
        }
    });
}

bool TelescopeIsConnected() {
    try {
        // A local copy keeps the driver alive across the calls below even if the global is reset
        // meanwhile.
        const std::shared_ptr<ascom::ITelescope> driver = objTelescopeDriver;
        if (!driver) return false;
        if (driver->Connected() != true) return false;
        // For kTheSkyTelescopeProgId, a Connected of true is not enough: a RightAscension read
        // must also succeed, and any raised error gives false.
        if (strTelescopeProgID == kTheSkyTelescopeProgId) driver->RightAscension();
        return true;
    } catch (const vb::VbError&) {
        return false;
    }
}

void WaitForTelescopeConnection() {
    if (TelescopeIsConnected()) return;
    // At most kConnectionAttempts tries, each followed by a wait of kConnectionRetrySeconds; a
    // stop request is honoured after each attempt and after each wait.
    for (int attempt = 0; attempt < kConnectionAttempts; ++attempt) {
        ConnectTelescope();
        if (Services().StopRequested()) return;
        WaitSeconds(kConnectionRetrySeconds);
        PauseWithDoEvents();
        if (Services().StopRequested()) return;
        if (TelescopeIsConnected()) return;
    }
}

QString GetTelescopeFriendlyName(const QString& identifier) {
    try {
        auto profile = vb::CreateObject<ascom::IProfile>(ascom::kProfileProgId);
        profile->SetDeviceType("Telescope");
        return QString::fromStdString(profile->GetValue(identifier.toStdString(), ""));
    } catch (const vb::VbError& e) {
        // A failed profile read is logged and shown, and the name comes back empty.
        telescopelink::ReportPlain(e, "modComponents Sub GetTelescopeFriendlyName");
        return {};
    }
}

namespace {
template <typename F>
double SiteValueOr1000(F read) {
    // Any raised error, 91 for a missing driver included, gives kFailedReading (-1000) after
    // pumping events.
    try {
        return read(*telescopelink::HeldDriver());
    } catch (const vb::VbError&) {
        Services().Pump();
        return kFailedReading;
    }
}

// "+ " or "- " and the degrees, minutes and seconds separated by blanks.
QString SiteText(double degrees) {
    // For a negative value the text's first character is dropped and "- " is put in its place,
    // matching the "+ " form.
    QString text = QString::fromStdString(objAscomUtil->DegreesToDMS(degrees, " ", " ", ""));
    if (degrees >= 0) return "+ " + text;
    return "- " + text.mid(1);
}
}  // namespace

double GetTelescopeSiteLatitude() {
    return SiteValueOr1000([](ascom::ITelescope& t) { return t.SiteLatitude(); });
}
double GetTelescopeSiteLongitude() {
    return SiteValueOr1000([](ascom::ITelescope& t) { return t.SiteLongitude(); });
}
double GetTelescopeSiteElevation() {
    return SiteValueOr1000([](ascom::ITelescope& t) { return t.SiteElevation(); });
}

bool SaveTelescopeSiteLocation() {
    // A missing utility object raises 91 before any read.
    if (!objAscomUtil) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
    const double latitude = GetTelescopeSiteLatitude();
    // A failed latitude saves nothing, a failed longitude leaves the latitude saved, and a failed
    // elevation still answers true.
    if (latitude == kFailedReading) return false;
    Services().SaveProfileValue("SiteLatitude", SiteText(latitude));
    const double longitude = GetTelescopeSiteLongitude();
    if (longitude == kFailedReading) return false;
    Services().SaveProfileValue("SiteLongitude", SiteText(longitude));
    const double elevation = GetTelescopeSiteElevation();
    if (elevation != kFailedReading)
        Services().SaveProfileValue("SiteHeight",
                                    QString::fromStdString(vb::NumberText(elevation)));
    return true;
}

void EnableTelescopeButtons() {
    telescopelink::SetMotionButtonsEnabled(true);
}

void DisableTelescopeButtons() {
    telescopelink::SetMotionButtonsEnabled(false);
}
