// The main window's load, which is the program's start-up, and the methods that belong to
// it: the start-up focuser, the windows chosen for the start, and ClearFormFields.

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdlib>
#include <functional>

#include "app/FocusPrerequisites.h"
#include "app/StartUp.h"
#include "app/frmMain.h"
#include "app/modUtilitySystem.h"
#include "app/modUtilityWindows.h"
#include "app/modWindowArrangement.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/Registry.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "common/modNightVision.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/camera/ImagingSoftwareChoice.h"
#include "devices/camera/ProgramWindows.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserConnection.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "devices/focuser_telescope/PlateEngine.h"
#include "devices/focuser_telescope/RoboFocusConfig.h"
#include "devices/focuser_telescope/modComponentsTelescope.h"
#include "focus/FocusState.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/Desktop.h"
#include "platform/win/Processes.h"
#include "vcurve/VCurveState.h"

bool boolMainFormLoadedOnce = false;
bool boolStartUpOnLoad = false;
std::function<void()> EndProcessAtOnce = [] { std::_Exit(0); };

namespace {
// Index of the System tab in SSTab1. Each start-up error brings this tab to the front, with its
// popup next to the System data.
constexpr int kSystemTab = 3;
// How long the loading message may stay up: until the load closes it.
constexpr double kLoadingMessageSeconds = 1000;
const QString kCrLf = vb::kCrLf;

QString Setting(const char* name, const QString& fallback) {
    return Services().GetProfileValue(name, fallback);
}

// Only the exact text "True" counts as true. "true", "-1" or "1" read as false here, unlike in
// SettingAsBoolean.
bool SettingIsTrue(const char* name) {
    return Setting(name, "False") == "True";
}

// A Boolean setting as the runtime reads one ("True", "-1", "1" ...); an error reaches the
// caller.
bool SettingAsBoolean(const char* name, const char* fallback) {
    return vb::CBoolText(Setting(name, fallback).toStdString());
}

void Check(vb::VbMenu* menu, bool checked) {
    if (menu) menu->SetChecked(checked);
}

void ShowWindow(const char* name) {
    if (vb::VbForm* window = vb::Forms::Find(name)) window->Show();
}

bool IsTcf() {
    return strFocuserProgID == kOptecTcfProgId;
}

// Closes the message popup only when it is loaded, so a popup that has already timed out is passed
// over without an error.
void UnloadPopupWindow() {
    if (vb::Forms::IsLoaded("frmPopupMsg")) vb::Forms::Find("frmPopupMsg")->Unload();
}

// Builds "Error <number>: <description>", a line break, then the place. For example, error 5
// "Invalid call" in the load gives "Error 5: Invalid call" above "frmMain sub Form_Load".
QString ErrorText(const vb::VbError& e, const char* where) {
    return "Error " + QString::number(e.Number()) + ": " + QString::fromStdString(e.Description()) +
           kCrLf + where;
}
}  // namespace

// ---- The load ----

void frmMain::Form_Load() {
    if (!boolStartUpOnLoad) return;  // a window without the program around it (tests)
    // A second load of the main window in the same process ends the process. It does not start the
    // settings, devices and windows over.
    if (boolMainFormLoadedOnce) {
        EndProcessAtOnce();
        return;
    }
    boolMainFormLoadedOnce = true;
    const StartUpLoad startUp;

    // Steps 2 to 24: an error is shown on the System tab and the next action runs.
    auto step = [this](const std::function<void()>& action) {
        try {
            action();
        } catch (const vb::VbError& e) {
            // Each failing step overwrites strErrorMessage, so after the load it holds only the
            // last failed step's text.
            SSTab1->setCurrentIndex(kSystemTab);
            strErrorMessage = ErrorText(e, "frmMain sub Form_Load");
            Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
        }
    };
    // From the connection timer on, a failing action is passed over.
    auto quietly = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const vb::VbError&) {
        }
    };

    // Stays false until the load's last line. Code that checks it therefore sees the window as not
    // ready for the whole start-up, and for good if the platform fails below.
    boolFormLoaded = false;
    // Resets the program-wide run flags, the stop request, the camera filter and the focus-run
    // data before anything can read them.
    step([] {
        lngMainUnloadMode = kMainRunsNormally;
        boolOperationFailed = false;
        Services().SetStopRequested(false);
        boolAutoFocusOnTop = false;
        boolTempLogScheduled = false;
        boolSimulationMode = false;
        boolLogFileOpen = false;
        boolVCurveSequenceDone = true;
        ResetScriptedPressFlags();
        intCameraFilter = 0;
        FocusRunData.Clear();
    });
    step([this] { lblMoveTo->SetVisible(false); });

    // The platform, the settings store, the folders and the log.
    if (!LoadSettingsFoldersAndLog(KestravaVersion())) {
        // Without the platform the program stays up with this window and the log's notice.
        Show();
        return;
    }
    step([this] { Show(); });
    step([] { CheckRoboFocusIsInASCOM(); });
    step([] { LoadStartupSystem(); });
    step([] {
        LoadLogPath();
        LoadImagePath();
    });

    step([this] { LoadStartupFocuser(); });
    // LoadStartupFocuser shows its own errors, so only the flag tells of a failure here. It is
    // cleared so that no later command starts out marked as failed.
    if (boolOperationFailed) {
        // The program is still of use without its focuser: the user can choose another.
        Services().AddToLog("The focuser failed at start-up");
        boolOperationFailed = false;
    }
    // A relative focuser has no previous focus to start from. Asked only now that the
    // start-up focuser is connected, so the answer is the focuser's.
    step([this] {
        if (FocuserIsAbsolute()) return;
        txtBestFocus->SetText("0");
        iniPutData("Config", "PreviousFocus", txtBestFocus->Text(), strSystemIniFile);
        UpdateInitialFocusPosition();
    });

    // Read in one step but applied only later by Move. If the reading step throws, they keep 0 or
    // whatever was read before the error.
    int32_t top = 0, left = 0;
    step([&] {
        // With no stored value the fallback is the window's current Top, so the window stays where
        // it is. A stored text with no leading number reads as 0 through Val.
        top = vb::CLng(vb::Val(Setting("MainTop", QString::number(vb::CLng(Top()))).toStdString()));
        left =
            vb::CLng(vb::Val(Setting("MainLeft", QString::number(vb::CLng(Left()))).toStdString()));
        FitFormOnScreen(*this, top, left);
    });
    step([this] {
        // The height and scale height are stored as whole numbers through CLng every time the
        // program starts.
        Services().SaveProfileValue("MainHeight", QString::number(vb::CLng(Height())));
        Services().SaveProfileValue("MainScaleHeight", QString::number(vb::CLng(ScaleHeight())));
    });
    step([] {
        if (vb::VbForm* events = vb::Forms::Find("frmEvents")) events->Load();
    });

    quietly([this] { tmrFocuserConnect->SetEnabled(true); });
    quietly([] { StoreImagingSoftwareFoundRunning(); });
    quietly([] { GetImagingSW(); });
    quietly([this] { SetMnuItemFormOnTop(); });
    quietly([this] { AutoFocusOnTop(); });
    // Captures top and left by reference, so the values read and passed to FitFormOnScreen in the
    // earlier step are the ones used.
    quietly([&] { Move(left, top); });
    quietly([this] { LoadStartupWindows(); });
    // The outside windows' arrangement is recorded before this program's own arrangement is
    // restored. At shut-down, RestoreLaunchingWindowArrangement puts back what was there at
    // launch.
    quietly([] { SaveLaunchingWindowArrangement(); });
    quietly([this] {
        if (SettingIsTrue("MyWindowsArrangementIsSaved")) {
            // An unreadable value throws here. The quiet wrapper then skips the rest of this
            // block, including RestoreMyFormArrangement.
            if (!SettingAsBoolean("DisableWindowArrangementAtStart", "False")) {
                RestoreMyExternalWindows();
                mnuDisableWindowArrangement->SetChecked(false);
            } else {
                mnuDisableWindowArrangement->SetChecked(true);
            }
            RestoreMyFormArrangement();
        } else {
            // With no saved arrangement there is nothing to restore. The restore menu is disabled
            // and the disable-at-start setting is reset to "False".
            mnuRestoreWindowsPositions->SetEnabled(false);
            Services().SaveProfileValue("DisableWindowArrangementAtStart", "False");
        }
    });
    quietly([this] { cmbAutoFocusBin->SetText(Setting("MinimumCameraBin", "1")); });
    quietly([] { Setting("UseMaxImRoboFocusDriver", "False"); });
    // (Night vision was switched off and the day colours kept with the settings store.)

    // The plate-solving engine and AcquireStar.
    quietly([] {
        // Cleared first, so an error in the checks leaves the flag false, and the next step then
        // disables the acquire controls.
        boolPinPointUsable = false;
        if (!PinPointIsInstalled()) {
            Services().AddToLog("PinPoint is not installed");
        } else if (PinPointFullIsInstalled()) {
            boolPinPointUsable = true;
            Services().AddToLog("PinPoint is connected");
        } else {
            Services().AddToLog("PinPoint not connected (LE version was found)");
            Services().AddToLog("AcquireStar requires PinPoint Full version");
        }
    });
    quietly([this] {
        if (boolPinPointUsable) {
            chkAcquireEnable->SetEnabled(true);
            // The box takes its stored value through Val and CInt ("1" checks it, "0" or a
            // non-number clears it). The button is enabled only while the box is checked.
            chkAcquireEnable->SetValue(
                vb::CInt(vb::Val(Setting("AcquireStarEnable", "0").toStdString())));
            cmdAcquireStar->SetEnabled(chkAcquireEnable->Value() == vb::vbChecked);
        } else {
            cmdAcquireStar->SetEnabled(false);
            chkAcquireEnable->SetEnabled(false);
            chkAcquireEnable->SetValue(vb::vbUnchecked);
        }
    });
    quietly([] {
        if (NovasIsInstalled()) {
            Services().AddToLog("NOVAS-COM Vector Astrometry Engine is connected");
            return;
        }
        Services().AddToLog("Warning - NOVAS-COM Vector Astrometry Engine is not connected");
        Services().AddToLog("and is reqired with telescope use. Please download from ");
        Services().AddToLog("DC3 ASCOM Download Library at");
        Services().AddToLog(kAscomDownloadAddress);
    });

    // The backlash controls, from their program settings.
    quietly([this] {
        // Any stored number other than 0 selects the second entry. For example, "1" or "2" gives
        // index 1, while "0" or a non-number gives index 0.
        const bool in =
            vb::CLng(vb::Val(Setting("FocuserBacklashDirection", "0").toStdString())) == 0;
        cmbBacklashDirection->SetListIndex(in ? 0 : 1);
    });
    quietly([this] { txtBacklashSteps->SetText(Setting("FocuserBacklashSteps", "0")); });
    quietly([this] {
        chkBacklashEnabled->SetValue(
            vb::CInt(vb::Val(Setting("FocuserBacklashEnabled", "0").toStdString())));
        // The direction list and the step box can be edited only while backlash is checked.
        const bool enabled = chkBacklashEnabled->Value() == vb::vbChecked;
        cmbBacklashDirection->SetEnabled(enabled);
        txtBacklashSteps->SetEnabled(enabled);
    });

    quietly([] { WithTcfCompensationOff(IsTcf(), [] { CheckFocusPrerequisites(); }); });
    // The simulator starts in the middle of its travel.
    quietly([] { ShowSimulatorStartPosition(); });
    // The move buttons follow boolFocuserConnected as it stands after the focuser was loaded and
    // the prerequisites were checked.
    quietly([] {
        if (boolFocuserConnected)
            EnableMoveFocuserButtons();
        else
            DisableMoveFocuserButtons();
    });
    quietly([] { PurgeOldLogsWhenAsked(); });
    // Set even when quiet steps have failed. Only the platform failure above keeps the window
    // marked as not loaded.
    boolFormLoaded = true;
}

void frmMain::LoadStartupFocuser() {
    try {
        // An empty setting means no focuser has been chosen yet. The user is then asked to choose
        // one below.
        strFocuserProgID = Services().GetProfileValue("MyFocuserID", "");
        // The popup may stay up for kLoadingMessageSeconds and is closed once LoadFocuser returns.
        // An error in LoadFocuser skips that close and leaves the popup to its timeout.
        auto loadDriver = [] {
            strMessage = "Loading ASCOM Focuser" + kCrLf + "Please Wait";
            Services().ShowPopupMessage(strMessage, kLoadingMessageSeconds);
            LoadFocuser();
            UnloadPopupWindow();
        };
        if (strFocuserProgID.isEmpty()) {
            ChooseFocuser();
            ConnectFocuser();
        } else if (!IsRoboFocusProgId() || UsesMaxImRoboFocusDriver()) {
            loadDriver();
        } else {
            // Read from the System ini file with "0" as the default, which gives false.
            boolVerifyRoboFocusConfig = vb::CBoolText(
                iniGetData("Config", "VerifyRoboFocusConfig", "0", strSystemIniFile).toStdString());
            // A nonzero window handle means the control program is already running, so only the
            // connection is made.
            if (FindRoboFocusWindow() != 0) {
                ConnectFocuser();
            } else {
                const QString program = GetLocalServerPath(ascom::kRoboFocusControlProgId);
                // The program is started from its registered local-server path, in its own folder
                // and without taking the focus. With no path or no file there, the user chooses a
                // focuser instead.
                if (!program.isEmpty() && FileExists(program)) {
                    win::StartProgram(program.toStdString(), {},
                                      QFileInfo(program).absolutePath().toStdString(),
                                      win::SW_SHOWNOACTIVATE);
                    ConnectFocuser();
                } else {
                    ChooseFocuser();
                    ConnectFocuser();
                }
            }
        }
        // Reached on every branch that does not throw, so the name box always shows the friendly
        // name of the id that was settled on, after a leading space.
        strFocuserName = GetFocuserFriendlyName(strFocuserProgID);
        txtFocuserName->SetText(" " + strFocuserName);
    } catch (const vb::VbError& e) {
        // Shows the error the way the load's steps do. Because of this, the step that wraps this
        // call never sees the error itself.
        SSTab1->setCurrentIndex(kSystemTab);
        strErrorMessage = ErrorText(e, "frmMain sub LoadStartupFocuser");
        Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
    }
}

void frmMain::LoadStartupWindows() {
    // Each menu check follows its setting whether true or false, and the window is shown only when
    // the setting is true.
    const bool log = SettingIsTrue("ShowLogAtStart");
    Check(mnuShowLogAtStart, log);
    if (log) ShowWindow("frmLog");

    const bool tempLog = SettingIsTrue("ShowTempLogAtStart");
    Check(mnuSHowTempLogAtStart, tempLog);
    if (tempLog) ShowWindow("frmTempLog");

    const bool telescope = SettingIsTrue("LoadTelescopeAtStart");
    Check(mnuLoadTelescopeAtStart, telescope);
    if (telescope) {
        ShowWindow("frmTelescope");
        // The load waits here for the telescope to connect, then pauses with events processed
        // before going on.
        if (!TelescopeIsConnected()) WaitForTelescopeConnection();
        PauseWithDoEvents();
    }

    // These read through SettingAsBoolean and only ever set the check. An unreadable value throws
    // out of the method, so the histogram window is skipped as well.
    if (SettingAsBoolean("ShowFocusPlot", "False")) {
        Check(mnuShowFocusPlot, true);
        ShowWindow("frmFocusPlot");
    }
    if (SettingAsBoolean("ShowFocusHistogram", "False")) {
        Check(mnuShowFocusHistogram, true);
        ShowWindow("frmFocusHistogram");
    }
}

void frmMain::ClearFormFields() {
    // Empties every text box on the window, including the name and position boxes, which the next
    // lines fill again.
    for (vb::VbTextBox* box : findChildren<vb::VbTextBox*>()) box->SetText("");
    txtFocuserName->SetText(" " + strFocuserName);
    const QString position = QString::number(GetFocuserPosition());
    txtFocuserPosition->SetText(position);
    focuserlink::ShowOnJogWindow(position);
    // The temperature box is looked up by name. If it is absent, or no temperature is available,
    // it stays empty.
    if (boolTemperatureAvailable)
        if (auto* temperature = vb::FindControl<vb::VbTextBox>(this, "txtTemperature"))
            temperature->SetText(QString::number(GetFocuserTemperature()));
}
