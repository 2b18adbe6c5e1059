/*
 * Builds and runs the telescope window: four tabs (Control, Setup, Calibrate, Site) laid out in
 * code in twips, a polling timer that reads the mount's RA and Dec and derives azimuth, altitude,
 * sidereal time and hour angle from them, and commands to pick, set up, connect, disconnect and
 * stop the telescope. Form_Load restores the window place and the calibration, slew, meridian,
 * polling, site and driver settings from the program profile, with each step guarded so that a
 * failing step skips only itself. Form_Unload saves the place through shared window helpers that
 * Hooks() feeds. Settings changed in the window are written to the profile at once, and
 * boolDesignValues keeps InitializeComponent's resets from being saved. A stop request raised by
 * the Stop button makes Timer1_Timer do nothing until a later command clears the request.
 */
#include "telescope/frmTelescope.h"

#include "app/frmMain.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modNovas.h"
#include "common/modUtility.h"
#include "common/modUtilityTime.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "focus/FocusState.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Twips.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/SysInfo.h"

namespace {

// Sizes and positions are in twips and are placed through vb::MoveTwips and vb::PlaceTwips.
constexpr double kClientWidth = 5520, kClientHeight = 4200;
constexpr double kTabLeft = 60, kTabTop = 60;
constexpr double kRow = 300, kRowStep = 390, kButtonHeight = 375;
// Held long on purpose: LoadDriver unloads this popup itself once the driver has loaded, so the
// popup does not close on a timer.
constexpr double kLoadingPopupSeconds = 1000;
constexpr double kNovasPopupSeconds = 5;
constexpr double kHubRefusalSeconds = 10;
constexpr const char* kAscomDownloadAddress = "https://ascom-standards.org/Downloads/Index.htm";

// The wait before "None" clears the fields, by the rate that was set: a tick already under
// way finishes first.
double NoneWaitSeconds(const QString& oldRate) {
    // Maps the profile's stored rate text to a pause length. For example, "2" gives 1.5 s. Any
    // text not listed here, such as an empty string, gives 0, and mnuSetPollingRateNone then skips
    // the wait.
    if (oldRate == "3") return 1.0;
    if (oldRate == "2") return 1.5;
    if (oldRate == "1") return 2.5;
    if (oldRate == "0") return 0.5;
    return 0;
}

// The tabs are added in call order, so the constructor's call order fixes the tab indices that
// setCurrentIndex(0) and the Site-tab check depend on.
QWidget* NewPage(QTabWidget* tabs, const QString& caption) {
    auto* page = new QWidget(tabs);
    tabs->addTab(page, caption);
    return page;
}

// A caption and its text box on one row of a container.
vb::VbTextBox* LabelledBox(vb::VbForm* form, QWidget* container, const QString& name,
                           const QString& caption, double left, double top, double labelWidth,
                           double boxWidth) {
    // The label's name replaces the box's three-letter prefix: "txtRA" gives "lblRA". The label
    // starts 30 twips lower and is 30 twips shorter, so its bottom (top + 30 + 270) meets the
    // box's bottom (top + 300).
    vb::PlaceTwips(new vb::VbLabel(form, "lbl" + name.mid(3), caption), container, left, top + 30,
                   labelWidth, kRow - 30);
    return vb::PlaceTwips(new vb::VbTextBox(form, name), container, left + labelWidth, top,
                          boxWidth, kRow);
}

vb::VbCommandButton* Button(vb::VbForm* form, QWidget* container, const QString& name,
                            const QString& caption, double left, double top, double width) {
    return vb::PlaceTwips(new vb::VbCommandButton(form, name, caption), container, left, top, width,
                          kButtonHeight);
}

// A step of the load that may fail on its own: its error ends only that step.
template <typename F>
void Step(F&& body) {
    // Only vb::VbError is swallowed. Any other exception type still leaves the caller, so it ends
    // the whole load, not just one step.
    try {
        body();
    } catch (const vb::VbError&) {
    }
}

// Both helpers format through the global objAscomUtil, which must exist before the first formatted
// reading.
QString Hms(double hours) {
    return QString::fromStdString(objAscomUtil->HoursToHMS(hours));
}
QString Dms(double degrees) {
    return QString::fromStdString(objAscomUtil->DegreesToDMS(degrees));
}

}  // namespace

// The menus come first, then the tab pages, which create every control, including both timers. The
// handler wiring below must come after the Build* calls, because it dereferences those control
// pointers.
frmTelescope::frmTelescope() : vb::VbForm("frmTelescope") {
    vb::MoveTwips(this, 0, 0, kClientWidth, kClientHeight);
    mnuSet = new vb::VbMenu(this, "mnuSet", "Set");
    mnuSetOnTop = new vb::VbMenu(this, "mnuSetOnTop", "On-top", mnuSet);
    mnuSetPollingRate = new vb::VbMenu(this, "mnuSetPollingRate", "Polling rate", mnuSet);
    mnuSetPollingRateFast =
        new vb::VbMenu(this, "mnuSetPollingRateFast", "Fast", mnuSetPollingRate);
    mnuSetPollingRateNormal =
        new vb::VbMenu(this, "mnuSetPollingRateNormal", "Normal", mnuSetPollingRate);
    mnuSetPollingRateSlow =
        new vb::VbMenu(this, "mnuSetPollingRateSlow", "Slow", mnuSetPollingRate);
    mnuSetPollingRateNone =
        new vb::VbMenu(this, "mnuSetPollingRateNone", "None", mnuSetPollingRate);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName("SSTab1");
    vb::MoveTwips(SSTab1, kTabLeft, kTabTop, kClientWidth - 2 * kTabLeft,
                  kClientHeight - 2 * kTabTop);
    BuildControlTab(NewPage(SSTab1, "Control"));
    BuildSetupTab(NewPage(SSTab1, "Setup"));
    BuildCalibrateTab(NewPage(SSTab1, "Calibrate"));
    BuildSiteTab(NewPage(SSTab1, "Site"));

    mnuSetOnTop->OnClick([this] { mnuSetOnTop_Click(); });
    mnuSetPollingRateFast->OnClick([this] { mnuSetPollingRateFast_Click(); });
    mnuSetPollingRateNormal->OnClick([this] { mnuSetPollingRateNormal_Click(); });
    mnuSetPollingRateSlow->OnClick([this] { mnuSetPollingRateSlow_Click(); });
    mnuSetPollingRateNone->OnClick([this] { mnuSetPollingRateNone_Click(); });
    // Timer1 is created in BuildControlTab and the watchdog timer in BuildSetupTab, so these two
    // lines depend on both tabs having been built.
    Timer1->OnTimer([this] { Timer1_Timer(); });
    timerAcquireStarAsyncIsStartingToken->OnTimer(
        [this] { timerAcquireStarAsyncIsStartingToken_Timer(); });
    cmdPickTelescope->OnClick([this] { cmdPickTelescope_Click(); });
    cmdTelescopeSetup->OnClick([this] { cmdTelescopeSetup_Click(); });
    cmdConnectTelescope->OnClick([this] { cmdConnectTelescope_Click(); });
    cmdDisconnectTelescope->OnClick([this] { cmdDisconnectTelescope_Click(); });
    cmdStopSlew->OnClick([this] { cmdStopSlew_Click(); });
    chkTelescopeMeridianFlip->OnClick([this] { chkTelescopeMeridianFlip_Click(); });
    txtMeridianFlipZone->OnChange([this] { txtMeridianFlipZone_Change(); });
    ConnectSiteHandlers();
    ConnectCalibrationHandlers();
    ConnectSlewHandlers();
}

void frmTelescope::BuildControlTab(QWidget* page) {
    const double left = 120, right = 2820, labelWidth = 600, boxWidth = 1800;
    // Two columns of three read-only rows, at tops 180, 570 and 960. The left column holds the
    // equatorial values and the right column the horizontal values and the hour angle.
    // Timer1_Timer fills all six.
    txtRA = LabelledBox(this, page, "txtRA", "RA ", left, 180, labelWidth, boxWidth);
    txtDec = LabelledBox(this, page, "txtDec", "Dec ", left, 180 + kRowStep, labelWidth, boxWidth);
    txtLST =
        LabelledBox(this, page, "txtLST", "LST ", left, 180 + 2 * kRowStep, labelWidth, boxWidth);
    txtAz = LabelledBox(this, page, "txtAz", "Az ", right, 180, labelWidth, boxWidth);
    txtAlt = LabelledBox(this, page, "txtAlt", "Alt ", right, 180 + kRowStep, labelWidth, boxWidth);
    txtLMHA =
        LabelledBox(this, page, "txtLMHA", "HA ", right, 180 + 2 * kRowStep, labelWidth, boxWidth);
    for (vb::VbTextBox* box : {txtRA, txtDec, txtLST, txtAz, txtAlt, txtLMHA})
        box->setReadOnly(true);

    fraSlew =
        vb::PlaceTwips(new vb::VbFrame(this, "fraSlew", "Slew"), page, left, 1500, 2700, 1800);
    cmdNorth = Button(this, fraSlew, "cmdNorth", "N", 960, 240, 780);
    cmdWest = Button(this, fraSlew, "cmdWest", "W", 120, 780, 780);
    cmdEast = Button(this, fraSlew, "cmdEast", "E", 1800, 780, 780);
    cmdSouth = Button(this, fraSlew, "cmdSouth", "S", 960, 1320, 780);
    txtSlewAmount =
        vb::PlaceTwips(new vb::VbTextBox(this, "txtSlewAmount"), fraSlew, 960, 810, 780, kRow);
    txtSlewAmount->setToolTip("Slew amount (arc sec)");

    cmdSlewToCenterStar =
        Button(this, page, "cmdSlewToCenterStar", "Center Star", 3000, 1620, 1800);
    chkFindAfterCenter =
        vb::PlaceTwips(new vb::VbCheckBox(this, "chkFindAfterCenter", "Find after Center"), page,
                       3000, 2100, 2100, kRow);
    cmdStopSlew = Button(this, page, "cmdStopSlew", "Stop", 3000, 2580, 1800);
    // The polling timer starts enabled at the normal interval. LoadPollingRate later replaces that
    // interval with the saved rate.
    Timer1 = new vb::VbTimer(this, "Timer1", kNormalMs, true);
}

void frmTelescope::BuildSetupTab(QWidget* page) {
    fraTelescopeSelection =
        vb::PlaceTwips(new vb::VbFrame(this, "fraTelescopeSelection", "Telescope Selection"), page,
                       120, 120, 5040, 1680);
    txtTelescopeName = vb::PlaceTwips(new vb::VbTextBox(this, "txtTelescopeName"),
                                      fraTelescopeSelection, 120, 300, 4800, 315);
    cmdPickTelescope =
        Button(this, fraTelescopeSelection, "cmdPickTelescope", "Select", 120, 720, 1110);
    cmdTelescopeSetup =
        Button(this, fraTelescopeSelection, "cmdTelescopeSetup", "Setup", 1320, 720, 1110);
    cmdConnectTelescope =
        Button(this, fraTelescopeSelection, "cmdConnectTelescope", "Connect", 2520, 720, 1110);
    cmdDisconnectTelescope = Button(this, fraTelescopeSelection, "cmdDisconnectTelescope",
                                    "Disconnect", 3720, 720, 1200);
    txtTelescopeSelectionStatus =
        vb::PlaceTwips(new vb::VbTextBox(this, "txtTelescopeSelectionStatus"),
                       fraTelescopeSelection, 120, 1230, 4800, 315);
    txtTelescopeSelectionStatus->setReadOnly(true);

    fraDeadBand = vb::PlaceTwips(new vb::VbFrame(this, "fraDeadBand", "Slew Dead Band"), page, 120,
                                 1920, 2400, 1080);
    txtSlewDeadBandX =
        LabelledBox(this, fraDeadBand, "txtSlewDeadBandX", "X (pixels) ", 120, 300, 1200, 900);
    txtSlewDeadBandY = LabelledBox(this, fraDeadBand, "txtSlewDeadBandY", "Y (pixels) ", 120,
                                   300 + kRowStep, 1200, 900);

    Frame1 =
        vb::PlaceTwips(new vb::VbFrame(this, "Frame1", "Meridian"), page, 2640, 1920, 2520, 1080);
    chkTelescopeMeridianFlip =
        vb::PlaceTwips(new vb::VbCheckBox(this, "chkTelescopeMeridianFlip", " Flip required"),
                       Frame1, 120, 300, 2280, kRow);
    txtMeridianFlipZone = LabelledBox(this, Frame1, "txtMeridianFlipZone", "Dead zone (deg)", 120,
                                      300 + kRowStep, 1560, 720);

    cmdPark = Button(this, page, "cmdPark", "Park", 120, 3120, 1200);
    cmdUnPark = Button(this, page, "cmdUnPark", "Unpark", 1440, 3120, 1200);
    // The AcquireStarAsync watchdog starts disabled. Only ManageAcquireStarAsyncIsStartingToken
    // arms it, when the starting flag rises.
    timerAcquireStarAsyncIsStartingToken =
        new vb::VbTimer(this, "timerAcquireStarAsyncIsStartingToken", kWatchdogMs, false);
}

void frmTelescope::BuildCalibrateTab(QWidget* page) {
    fraSkyDirection = vb::PlaceTwips(new vb::VbFrame(this, "fraSkyDirection", "Sky Direction"),
                                     page, 120, 120, 1920, 2040);
    picCameraOrientation = vb::PlaceTwips(new vb::VbPictureBox(this, "picCameraOrientation"),
                                          fraSkyDirection, 120, 300, 1680, 1620);
    fraCalibrationTraining =
        vb::PlaceTwips(new vb::VbFrame(this, "fraCalibrationTraining", "Calibration Training"),
                       page, 2160, 120, 3000, 1140);
    txtCalSlewDistance = LabelledBox(this, fraCalibrationTraining, "txtCalSlewDistance",
                                     "Slew (arc min) ", 120, 300, 1560, 720);
    cmdStartCalibrationTraining = Button(this, fraCalibrationTraining,
                                         "cmdStartCalibrationTraining", "Start", 120, 690, 1260);
    cmdStopCalibrationTraining =
        Button(this, fraCalibrationTraining, "cmdStopCalibrationTraining", "Stop", 1560, 690, 1260);
    fraCalibration = vb::PlaceTwips(new vb::VbFrame(this, "fraCalibration", "Calibration"), page,
                                    2160, 1380, 3000, 1980);
    txtImageScale = LabelledBox(this, fraCalibration, "txtImageScale", "Scale (\"/pixel) ", 120,
                                300, 1560, 1080);
    txtOrientation = LabelledBox(this, fraCalibration, "txtOrientation", "Angle (deg) ", 120,
                                 300 + kRowStep, 1560, 1080);
    chkFlipLeftToRight =
        vb::PlaceTwips(new vb::VbCheckBox(this, "chkFlipLeftToRight", "Flip Left to Right"),
                       fraCalibration, 120, 300 + 2 * kRowStep, 2760, kRow);
    chkFlipTopToBot =
        vb::PlaceTwips(new vb::VbCheckBox(this, "chkFlipTopToBot", "Flip Top to Bot."),
                       fraCalibration, 120, 300 + 3 * kRowStep, 2760, kRow);
}

void frmTelescope::BuildSiteTab(QWidget* page) {
    const double left = 240, labelWidth = 1500, boxWidth = 1800, signLeft = 3600;
    txtSiteLat =
        LabelledBox(this, page, "txtSiteLat", "Latitude ", left, 240, labelWidth, boxWidth);
    txtLatSign =
        vb::PlaceTwips(new vb::VbTextBox(this, "txtLatSign"), page, signLeft, 240, 420, kRow);
    txtSiteLong = LabelledBox(this, page, "txtSiteLong", "Longitude ", left, 240 + kRowStep,
                              labelWidth, boxWidth);
    txtLongSign = vb::PlaceTwips(new vb::VbTextBox(this, "txtLongSign"), page, signLeft,
                                 240 + kRowStep, 420, kRow);
    for (vb::VbTextBox* sign : {txtLatSign, txtLongSign}) sign->setToolTip("Double click");
    txtSiteHt = LabelledBox(this, page, "txtSiteHt", "Atlitiude (m) ", left, 240 + 2 * kRowStep,
                            labelWidth, boxWidth);
    txtSitePressure = LabelledBox(this, page, "txtSitePressure", "Pressure (mB) ", left,
                                  240 + 3 * kRowStep, labelWidth, boxWidth);
    txtSiteTemp = LabelledBox(this, page, "txtSiteTemp", "Temp (C)", left, 240 + 4 * kRowStep,
                              labelWidth, boxWidth);
    txtUTCoffset = LabelledBox(this, page, "txtUTCoffset", "UT Offset ", left, 240 + 5 * kRowStep,
                               labelWidth, boxWidth);
    txtUTCoffset->setReadOnly(true);
    chkUseTelescopeLocation =
        vb::PlaceTwips(new vb::VbCheckBox(this, "chkUseTelescopeLocation", "Use telescope"), page,
                       left, 240 + 6 * kRowStep + 60, 2400, kRow);
    chkUseTelescopeLocation->setToolTip("Use telescope if available");
}

// Returns every control to its design state. boolDesignValues stays true for the whole reset, so
// that handlers such as chkTelescopeMeridianFlip_Click and txtMeridianFlipZone_Change skip writing
// these blank values into the profile.
void frmTelescope::InitializeComponent() {
    boolLoadFinished = false;
    setWindowTitle("Telescope");
    boolDesignValues = true;  // the design values store nothing
    for (vb::VbTextBox* box : {txtRA,
                               txtDec,
                               txtAz,
                               txtAlt,
                               txtLST,
                               txtLMHA,
                               txtSlewAmount,
                               txtTelescopeName,
                               txtSlewDeadBandX,
                               txtSlewDeadBandY,
                               txtMeridianFlipZone,
                               txtCalSlewDistance,
                               txtImageScale,
                               txtOrientation,
                               txtSiteLat,
                               txtLatSign,
                               txtSiteLong,
                               txtLongSign,
                               txtSiteHt,
                               txtSiteTemp,
                               txtUTCoffset})
        box->SetText("");
    txtTelescopeSelectionStatus->SetText(" Not Connected");
    txtSitePressure->SetText("1000");
    // This re-enables every command button, including the ones the polling code disables. The next
    // line then turns Stop Training back off, because no training is running yet.
    for (vb::VbCommandButton* b : findChildren<vb::VbCommandButton*>()) {
        b->SetBackColor(vb::vbButtonFace);
        b->SetEnabled(true);
    }
    cmdStopCalibrationTraining->SetEnabled(false);
    for (vb::VbCheckBox* c : findChildren<vb::VbCheckBox*>()) c->SetValue(vb::vbUnchecked);
    txtMeridianFlipZone->SetEnabled(true);
    for (vb::VbMenu* m : {mnuSetOnTop, mnuSetPollingRateFast, mnuSetPollingRateNormal,
                          mnuSetPollingRateSlow, mnuSetPollingRateNone})
        m->SetChecked(false);
    Timer1->SetInterval(kNormalMs);
    Timer1->SetEnabled(true);
    timerAcquireStarAsyncIsStartingToken->SetEnabled(false);
    timerAcquireStarAsyncIsStartingToken->SetInterval(kWatchdogMs);
    SSTab1->setCurrentIndex(0);
    boolPreviousStartingToken = false;
    boolLoadingFlips = false;
    boolSettingOrientation = false;
    // Count(true) is the same call that follows every good reading, so the failed-read count
    // starts fresh.
    failures.Count(true);
    boolDesignValues = false;
}

// ---- Load and unload ----

void frmTelescope::Form_Load() {
    // 1. start
    Services().SetStopRequested(false);
    // Stays false until every step below has run, so code that tests boolLoadFinished can tell a
    // finished load from one in progress.
    boolLoadFinished = false;
    SetVisible(true);
    // Each Step is independent. For example, an error in LoadPlace still lets the meridian,
    // polling, site and driver steps run.
    Step([this] { LoadPlace(); });                       // 2. place
    Step([this] { LoadCalibrationAndSlewSettings(); });  // 3. and 6. calibration and slews
    Step([this] {                                        // 4. meridian
        // The stored text goes through Val and CInt. If the zone box ends up disabled here, only
        // chkTelescopeMeridianFlip_Click enables it again.
        chkTelescopeMeridianFlip->SetValue(vb::CInt(
            vb::Val(Services().GetProfileValue("TelescopeMeridianFlip", "0").toStdString())));
        txtMeridianFlipZone->SetText(Services().GetProfileValue("MeridianFlipZone", "5"));
        if (chkTelescopeMeridianFlip->Value() == vb::vbUnchecked)
            txtMeridianFlipZone->SetEnabled(false);
    });
    Step([this] { LoadPollingRate(); });  // 5. polling
    Step([this] {                         // 7.
        txtUTCoffset->SetText(QString::fromStdString(vb::NumberText(GetUtcOffsetHours())));
    });
    Step([this] { LoadSite(); });    // 8. site
    Step([this] { LoadDriver(); });  // 9. driver
    Step([this] {                    // 10. telescope site
        // The checkbox is checked only when the profile asks for it and a telescope is connected.
        // With no connection, the box keeps InitializeComponent's unchecked state and a log line
        // is added.
        const bool connected = TelescopeIsConnected();
        if (Services().GetProfileValue("UseTelescopeSiteLocation", "False") == "True" && connected)
            chkUseTelescopeLocation->SetValue(vb::vbChecked);
        if (!connected)
            Services().AddToLog("Please verify Telescope connection and Site information");
    });
    Step([] { vb::DoEvents(); });  // 11.
    Step([this] {                  // 12. meridian side
        // With flip handling on, the side comes from the mount, and an empty reading becomes
        // kSideUndetermined. Otherwise the side is marked as flips not handled.
        if (chkTelescopeMeridianFlip->Value() == vb::vbChecked && TelescopeIsConnected())
            intMeridianSide = GetTelescopeMeridianSide().value_or(telescopecore::kSideUndetermined);
        else
            intMeridianSide = telescopecore::kSideFlipsNotHandled;
    });
    // Steps 13 and 14 sit outside Step, so they run unless a non-VbError exception escaped
    // earlier.
    SSTab1->setCurrentIndex(0);  // 13.
    boolLoadFinished = true;
}

void frmTelescope::LoadPlace() {
    const win::WorkArea area = win::WorkAreaTwips();
    // The default places the window against the bottom-right of the work area. For example, a work
    // area 14400 twips high and a form 4200 high give a default top of 10200. Stored values are
    // parsed with Val and CLng and then passed to FitFormOnScreen.
    int32_t top = vb::CLng(
        vb::Val(Services()
                    .GetProfileValue("TelescopeTop",
                                     QString::number(vb::RoundHalfEven(area.height - Height())))
                    .toStdString()));
    int32_t left = vb::CLng(
        vb::Val(Services()
                    .GetProfileValue("TelescopeLeft",
                                     QString::number(vb::RoundHalfEven(area.width - Width())))
                    .toStdString()));
    FitFormOnScreen(*this, top, left);
}

void frmTelescope::LoadCalibrationAndSlewSettings() {
    // Each value is stored as text and shown as a whole number by round-half-even. For example,
    // "10.5" shows "10" and "11.5" shows "12".
    const auto whole = [](const char* name, const char* fallback) {
        return QString::number(
            vb::RoundHalfEven(vb::Val(Services().GetProfileValue(name, fallback).toStdString())));
    };
    txtSlewAmount->SetText(whole("TelescopeSlewArcSec", "60"));
    txtCalSlewDistance->SetText(whole("TelescopeCalibrationSlewArcMin", "4"));
    txtSlewDeadBandX->SetText(whole("TelescopeSlewDeadBandX", "10"));
    txtSlewDeadBandY->SetText(whole("TelescopeSlewDeadBandY", "10"));
    LoadCalibration();
}

void frmTelescope::LoadPollingRate() {
    const QString text = Services().GetProfileValue("TelescopePollingRate", "2");
    int rate = kRateNormal;
    // Text that is not numeric keeps kRateNormal. A number that matches none of the cases also
    // falls to the default branch, so both end at the normal interval with Normal checked. Neither
    // case writes anything back to the profile.
    if (vb::IsNumericText(text.toStdString())) rate = vb::CInt(vb::CDblText(text.toStdString()));
    ClearPollingCheckMark();
    switch (rate) {
        case kRateFast:
            mnuSetPollingRateFast->SetChecked(true);
            Timer1->SetInterval(kFastMs);
            break;
        case kRateSlow:
            mnuSetPollingRateSlow->SetChecked(true);
            Timer1->SetInterval(kSlowMs);
            break;
        case kRateNone:
            mnuSetPollingRateNone->SetChecked(true);
            // An interval of 0 is the None rate. RA shows "Not polling" in place of a reading
            // until the rate changes.
            Timer1->SetInterval(0);
            txtRA->SetText("Not polling");
            break;
        default:
            mnuSetPollingRateNormal->SetChecked(true);
            Timer1->SetInterval(kNormalMs);
            break;
    }
}

void frmTelescope::LoadSite() {
    // Without NOVAS the site boxes keep InitializeComponent's values (blank, with pressure
    // "1000"). UpdateSiteTab is not called.
    if (!NovasIsInstalled()) {
        Services().AddToLog("Warning - NOVAS-COM Vector Astrometry Engine is required.");
        Services().AddToLog("Please download from DC3 ASCOM Download Library at");
        Services().AddToLog(kAscomDownloadAddress);
        Services().ShowPopupMessage("Warning - NOVAS is required - see log for details!",
                                    kNovasPopupSeconds);
        return;
    }
    if (CreateNovasSite(objNovasSite)) {
        UpdateSiteTab();
        return;
    }
    // CreateNovasSite failed, so neutral values are shown: zero latitude, longitude, height and
    // temperature, N and W signs, and 1000 mB.
    txtSiteLat->SetText("0");
    txtSiteLong->SetText("0");
    txtSiteHt->SetText("0");
    txtLongSign->SetText("W");
    txtLatSign->SetText("N");
    txtSitePressure->SetText("1000");
    txtSiteTemp->SetText("0");
    Services().AddToLog("NOVAS Site not created");
}

void frmTelescope::LoadDriver() {
    // The fallback is used only when the key is missing. The empty branch below therefore runs
    // only when an empty ID is actually stored.
    strTelescopeProgID = Services().GetProfileValue("MyTelescopeID", "ScopeSim.Telescope");
    const QString loading = QString("Loading ASCOM Telescope") + vb::kCrLf + "Please Wait";
    // With no stored ID, the user is asked to choose a telescope before loading. Each action is
    // its own Step, so a failed choice still lets the popup and load run. The popup is closed only
    // if it still shows the loading text, which leaves any other message on screen. This branch
    // returns without setting strTelescopeName or the name box.
    if (strTelescopeProgID.isEmpty()) {
        Step([] { ChooseTelescope(); });
        Step([&] { Services().ShowPopupMessage(loading, kLoadingPopupSeconds); });
        Step([] { LoadTelescope(); });
        Step([&] {
            vb::VbForm* popup = vb::Forms::Find("frmPopupMsg");
            auto* box = vb::FindControl<vb::VbMultiLineTextBox>(popup, "txtMsg");
            // popup and box are tested before use, because Find and FindControl may find nothing.
            if (popup && popup->IsLoaded() && box && box->Text() == loading) popup->Unload();
        });
        return;
    }
    // Unlike the empty-ID branch, this branch closes any loaded frmPopupMsg, whatever text it
    // shows.
    Step([&] { Services().ShowPopupMessage(loading, kLoadingPopupSeconds); });
    Step([] { LoadTelescope(); });
    Step([] {
        if (vb::VbForm* popup = vb::Forms::Find("frmPopupMsg"); popup && popup->IsLoaded())
            popup->Unload();
    });
    // This runs outside Step, so an error here ends LoadDriver and is caught by the Step around it
    // in Form_Load, leaving the name box blank.
    strTelescopeName = GetTelescopeFriendlyName(strTelescopeProgID);
    txtTelescopeName->SetText(strTelescopeName);
}

// Bundles the link actions and the profile writer for the shared window helpers (PickTelescope,
// SaveTelescopeWindowPlace). linkLost points at the global flag, so those helpers read and set the
// same value that Timer1_Timer tests.
TelescopeWindowHooks frmTelescope::Hooks() {
    TelescopeWindowHooks h;
    h.isConnected = [] { return TelescopeIsConnected(); };
    h.disconnect = [] { DisconnectTelescope(); };
    h.choose = [] { ChooseTelescope(); };
    h.connect = [] { ConnectTelescope(); };
    h.linkLost = &boolTelescopeLinkLost;
    // Places are stored as twips text through NumberText under whatever key the helper passes in.
    h.savePlace = [](const QString& key, double twips) {
        Services().SaveProfileValue(key, QString::fromStdString(vb::NumberText(twips)));
    };
    return h;
}

void frmTelescope::Form_Unload(int& cancel) {
    (void)cancel;
    // cancel is never set, so closing is never refused. The window place is saved on every unload.
    SaveTelescopeWindowPlace(*this, Hooks());
}

// ---- Polling ----

void frmTelescope::ShowNotConnected() {
    txtRA->SetText("Not Connected");
    txtDec->SetText("See Setup Tab");
    for (vb::VbTextBox* box : {txtLMHA, txtLST, txtAlt, txtAz}) box->SetText("");
    txtTelescopeSelectionStatus->SetText(" Not Connected");
    // Connect and Setup are offered only when the name box holds a telescope name. Disconnect is
    // always turned off here.
    const bool named = !txtTelescopeName->Text().isEmpty();
    cmdConnectTelescope->SetEnabled(named);
    cmdTelescopeSetup->SetEnabled(named);
    cmdDisconnectTelescope->SetEnabled(false);
    DisableTelescopeButtons();
}

void frmTelescope::CountFailedRead() {
    // Each failed RA or Dec reading comes here, and each good reading calls Count(true). Once
    // Count(false) returns true, the link is marked lost, and the next tick's lost-link check
    // disconnects.
    if (failures.Count(false)) boolTelescopeLinkLost = true;
}

void frmTelescope::Timer1_Timer() {
    // While a stop is requested, even the watchdog handling is skipped. The request is cleared
    // only by Form_Load or the Setup, Connect and Disconnect commands.
    if (Services().StopRequested()) return;
    try {
        ManageAcquireStarAsyncIsStartingToken();
        // A driver that the link code is connecting does not report Connected yet: it is left
        // to the link for this tick.
        if (boolTelescopeLinkBeingMade) return;
        // Copying the shared_ptr keeps this driver alive for the whole tick, even if
        // objTelescopeDriver is reset elsewhere meanwhile. A null driver raises an error that the
        // catch below turns into the Not Connected display.
        const std::shared_ptr<ascom::ITelescope> driver = objTelescopeDriver;
        if (!driver) vb::RaiseRuntimeError(vb::kErrObjectNotSet);
        // A disconnected driver is dropped after the display is reset. Later ticks then find no
        // driver and go through the catch path until a connect sets one again.
        if (driver->Connected() != true) {
            ShowNotConnected();
            boolTelescopeLinkLost = false;
            failures.Count(true);
            objTelescopeDriver.reset();
            return;
        }
        // These messages stay up for the whole tick, because the horizontal values below are
        // computed only when NOVAS is available.
        if (!boolNovasAvailable) {
            txtLST->SetText("NOVAS");
            txtLMHA->SetText("Not Loaded");
            txtAz->SetText("Check site info");
            txtAlt->SetText("On Site Tab");
        }
        // A link marked lost, by CountFailedRead or by a helper through Hooks().linkLost, is
        // disconnected before any reading. The counter and flag are reset so that the next
        // connection starts clean.
        if (boolTelescopeLinkLost) {
            DisconnectTelescope();
            failures.Count(true);
            boolTelescopeLinkLost = false;
            return;
        }
        // The readings run in order: a failed RA ends the tick before Dec is read, and only a good
        // reading resets the count.
        const double ra = GetTelescopeRA();
        if (ra == telescopecore::kFailedReading) return CountFailedRead();
        failures.Count(true);
        txtRA->SetText(Hms(ra));
        const double dec = GetTelescopeDec();
        if (dec == telescopecore::kFailedReading) return CountFailedRead();
        failures.Count(true);
        txtDec->SetText(Dms(dec));
        // The site tab is refreshed only when it is the visible tab, found by its caption text.
        if (SSTab1->tabText(SSTab1->currentIndex()) == "Site") UpdateSiteTab();
        if (boolNovasAvailable) {
            txtUTCoffset->SetText(QString::fromStdString(vb::NumberText(GetUtcOffsetHours())));
            double az = 0, alt = 0;
            // Azimuth and altitude come from the RA and Dec just read. The meridian side is
            // updated only while flip handling is checked.
            Equatorial2Horizon(ra, dec, az, alt);
            txtAz->SetText(Dms(az));
            txtAlt->SetText(Dms(alt));
            txtLST->SetText(Hms(LST()));
            txtLMHA->SetText(Hms(GetHourAngle(ra)));
            if (chkTelescopeMeridianFlip->Value() == vb::vbChecked) UpdateTelescopeMeridianSide();
        }
        txtTelescopeSelectionStatus->SetText(" Connected");
        cmdConnectTelescope->SetEnabled(false);
        cmdTelescopeSetup->SetEnabled(true);
        cmdDisconnectTelescope->SetEnabled(true);
        // The motion buttons come back only when the mount is not slewing, so a slew in progress
        // keeps them disabled.
        if (!TelescopeIsSlewing()) EnableTelescopeButtons();
    } catch (const vb::VbError&) {
        // The driver stays and the count is not changed.
        ShowNotConnected();
        boolTelescopeLinkLost = false;
    }
}

void frmTelescope::ManageAcquireStarAsyncIsStartingToken() {
    // Only the false-to-true change of the starting flag arms the watchdog. While the flag stays
    // true, later ticks do not enable the timer again. The timer is turned off as soon as a tick
    // sees the flag false.
    if (boolAcquireStarAsyncIsStartingToken && !boolPreviousStartingToken)
        timerAcquireStarAsyncIsStartingToken->SetEnabled(true);
    boolPreviousStartingToken = boolAcquireStarAsyncIsStartingToken;
    if (!boolAcquireStarAsyncIsStartingToken)
        timerAcquireStarAsyncIsStartingToken->SetEnabled(false);
}

void frmTelescope::DisarmAcquireStarWatchdog() {
    // Clearing the previous value lets the next rise of the starting flag arm the watchdog again.
    timerAcquireStarAsyncIsStartingToken->SetEnabled(false);
    boolPreviousStartingToken = false;
}

void frmTelescope::timerAcquireStarAsyncIsStartingToken_Timer() {
    // Fires once. If the starting flag is still set after the watchdog interval, the flag is
    // cleared and an internal error is raised through boolInternalError.
    timerAcquireStarAsyncIsStartingToken->SetEnabled(false);
    // The request's own watchdog on the program's clock may have reported it already.
    if (!boolAcquireStarAsyncIsStartingToken) return;
    boolAcquireStarAsyncIsStartingToken = false;
    boolInternalError = true;
    Services().AddToLog("AcquireStarAsync failed to get Posted Start Message");
}

// ---- Link commands ----

void frmTelescope::cmdPickTelescope_Click() {
    PickTelescope(Hooks());
}

void frmTelescope::cmdTelescopeSetup_Click() {
    Services().SetStopRequested(false);
    SetupTelescope();
}

void frmTelescope::cmdConnectTelescope_Click() {
    Services().SetStopRequested(false);
    cmdConnectTelescope->SetEnabled(false);
    cmdDisconnectTelescope->SetEnabled(true);
    txtTelescopeSelectionStatus->SetText(" Connecting");
    ConnectTelescope();
    // The failed-read count restarts on every connect attempt, whether or not it succeeded.
    failures.Count(true);
    if (!TelescopeIsConnected()) {
        // Shown at once: with polling off no tick would undo the buttons above.
        cmdConnectTelescope->SetEnabled(true);
        cmdDisconnectTelescope->SetEnabled(false);
        txtTelescopeSelectionStatus->SetText(" Not Connected");
    }
    // With flip handling checked, the side is read even when the connect failed. An empty reading
    // then gives kSideUndetermined.
    if (chkTelescopeMeridianFlip->Value() == vb::vbChecked)
        intMeridianSide = GetTelescopeMeridianSide().value_or(telescopecore::kSideUndetermined);
    // This compares the raw profile text, so only a stored "0" counts as the None rate here.
    if (Services().GetProfileValue("TelescopePollingRate", "2") == "0") {
        ClearTelescopePositionTextBox();
        txtRA->SetText("Not polling");
    }
}

void frmTelescope::cmdDisconnectTelescope_Click() {
    Services().SetStopRequested(false);
    // While hub clients hold the telescope, the disconnect is refused with a timed popup, and the
    // buttons and status are left as they were.
    if (lngTelescopeHubClients > 0) {
        const QString br = vb::kCrLf;
        Services().ShowPopupMessage(
            "Client is using Kestrava" + br + "Telescope Hub" + br + br + "DISCONNECT ABORTED !",
            kHubRefusalSeconds);
        return;
    }
    cmdConnectTelescope->SetEnabled(true);
    cmdDisconnectTelescope->SetEnabled(false);
    txtTelescopeSelectionStatus->SetText(" Disconnecting");
    DisconnectTelescope();
}

void frmTelescope::cmdStopSlew_Click() {
    // The slew is aborted first. The stop request that follows also pauses Timer1_Timer until a
    // later command clears it.
    AbortTelescopeSlew();
    Services().SetStopRequested(true);
}

// ---- Rates ----

void frmTelescope::ClearPollingCheckMark() {
    for (vb::VbMenu* m : {mnuSetPollingRateFast, mnuSetPollingRateNormal, mnuSetPollingRateSlow,
                          mnuSetPollingRateNone})
        m->SetChecked(false);
}

void frmTelescope::ClearTelescopePositionTextBox() {
    for (vb::VbTextBox* box : {txtRA, txtDec, txtLST, txtLMHA, txtAlt, txtAz}) box->SetText("");
}

void frmTelescope::SetPollingRate(int rate, vb::VbMenu* item, int intervalMs) {
    // The numeric rate goes to the profile, so LoadPollingRate restores the same menu and interval
    // on the next load.
    Services().SaveProfileValue("TelescopePollingRate", QString::number(rate));
    Timer1->SetInterval(intervalMs);
    ClearPollingCheckMark();
    item->SetChecked(true);
}

void frmTelescope::mnuSetPollingRateFast_Click() {
    SetPollingRate(kRateFast, mnuSetPollingRateFast, kFastMs);
}
void frmTelescope::mnuSetPollingRateNormal_Click() {
    SetPollingRate(kRateNormal, mnuSetPollingRateNormal, kNormalMs);
}
void frmTelescope::mnuSetPollingRateSlow_Click() {
    SetPollingRate(kRateSlow, mnuSetPollingRateSlow, kSlowMs);
}

void frmTelescope::mnuSetPollingRateNone_Click() {
    // The old rate must be read before it is overwritten, because it sets the wait below. The
    // fields are cleared only after that wait and PauseWithDoEvents, so a tick already under way
    // cannot fill them again afterwards.
    const QString oldRate = Services().GetProfileValue("TelescopePollingRate", "2");
    Services().SaveProfileValue("TelescopePollingRate", "0");
    Timer1->SetInterval(0);
    if (const double wait = NoneWaitSeconds(oldRate); wait > 0) WaitSeconds(wait);
    PauseWithDoEvents();
    ClearTelescopePositionTextBox();
    txtRA->SetText("Not polling");
    ClearPollingCheckMark();
    mnuSetPollingRateNone->SetChecked(true);
}

void frmTelescope::mnuSetOnTop_Click() {
    ToggleAlwaysOnTop(*this);
}

// ---- Meridian ----

void frmTelescope::chkTelescopeMeridianFlip_Click() {
    // Skips saving during InitializeComponent's reset. The value is stored as its number, which is
    // the text Form_Load reads back.
    if (boolDesignValues) return;
    Services().SaveProfileValue("TelescopeMeridianFlip",
                                QString::number(chkTelescopeMeridianFlip->Value()));
    if (chkTelescopeMeridianFlip->Value() == vb::vbChecked) {
        txtMeridianFlipZone->SetEnabled(true);
        if (TelescopeIsConnected())
            intMeridianSide = GetTelescopeMeridianSide().value_or(telescopecore::kSideUndetermined);
    } else {
        // Unchecking disables the zone box and marks the side as flips not handled, whatever the
        // mount reports.
        txtMeridianFlipZone->SetEnabled(false);
        intMeridianSide = telescopecore::kSideFlipsNotHandled;
    }
}

void frmTelescope::txtMeridianFlipZone_Change() {
    if (boolDesignValues) return;
    // Every edit is saved at once, as raw text. Form_Load shows that text again unchanged.
    Services().SaveProfileValue("MeridianFlipZone", txtMeridianFlipZone->Text());
}

// ---- Bounds ----

bool frmTelescope::RAIsWithinBounds(double ra) {
    // Both ends are included, so 0 and 24 count as in bounds.
    return ra >= 0 && ra <= 24;
}

bool frmTelescope::DecIsWithinBounds(double dec) {
    return dec >= -90 && dec <= 90;
}

// Folds an out-of-range RA into 0 to 24 hours using the truncated count of whole days. For
// example, -5 gives n = 0, so the result is 19. -30 gives n = -1, so the result is -30 + 48 = 18.
// 50 gives n = 2, so the result is 2. -48 gives n = -2, so the result is 24.
double frmTelescope::AdjustRA(double ra) {
    if (RAIsWithinBounds(ra)) return ra;
    const int16_t n = vb::CInt(vb::Fix(ra / 24));
    if (n == 0) return ra + 24;
    if (n < 0) return ra + 24.0 * (1 - n);
    return ra - 24.0 * n;
}
