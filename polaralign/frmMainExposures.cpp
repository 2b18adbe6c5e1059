// The main window's exposures outside a measuring run: "Expose" (once or continuously, with
// an optional crosshair), Expose & Solve at the mount's reported position, the short
// exposure that the guided correction repeats, and the fields and options they read.

#include <QFile>

#include "common/ProgramState.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"
#include "polaralign/GuidedCorrection.h"
#include "polaralign/PlateSolve.h"
#include "polaralign/ProgramState.h"
#include "polaralign/Registry.h"
#include "polaralign/Utilities.h"
#include "polaralign/core/PolarMath.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmMain.h"
#include "polaralign/frmPopupMsg.h"
#include "polaralign/modComponentsCamera.h"
#include "polaralign/modComponentsImage.h"
#include "polaralign/modComponentsTelescope.h"

namespace brindlecourt {

namespace {

constexpr double kPopupSeconds = 5;

frmMain& Main() {
    return vb::Form<frmMain>();
}

double Seconds(const vb::VbTextBox* field) {
    return vb::CDblText(field->Text().toStdString());
}

// The command handlers' report of an unexpected error: logged and shown for 5 s.
void ReportCommandError(const vb::VbError& e, const char* tag) {
    const QString text = "Error " + QString::number(e.Number()) + ": " +
                         QString::fromStdString(e.Description()) + vb::kCrLf + tag;
    brindlecourt::AddToLog(text);
    brindlecourt::ShowPopupMessage(text, kPopupSeconds);
}

}  // namespace

void ExposeOnce(double seconds) {
    boolOperationFailed = false;
    if (boolSimulatorTelescope) {
        // The simulator telescope takes the image itself and writes "SavedImage.fit".
        if (!TakeSimulatorTelescopeImage()) boolOperationFailed = true;
        return;
    }
    SetupCameraForSolve(seconds);
}

void SimpleShortExpose(bool& StopFlag) {
    StopFlag = false;
    ExposeOnce(Seconds(Main().txtContinuousExposeInterval));
    if (!boolSimulatorTelescope) {
        vb::DoEvents();
        if (boolStopRequested) {
            StopFlag = true;
            return;
        }
        vb::DoEvents();
    }
    vb::DoEvents();
    if (boolStopRequested) StopFlag = true;
}

void frmMain::ConnectExposures() {
    cmdExpose->OnClick([this] { cmdExpose_Click(); });
    cmdExposeSolve->OnClick([this] { cmdExposeSolve_Click(); });
    chkCrossHairEnable->OnClick([this] { chkCrossHairEnable_Click(); });
    cmbCrossHairWidth->OnClick([this] { cmbCrossHairWidth_Click(); });
    chkExposeContinuousEnable->OnClick([this] { chkExposeContinuousEnable_Click(); });
    txtContinuousExposeInterval->OnChange([this] {
        StoreExposureField(*txtContinuousExposeInterval, keys::ContinuousExposeInterval);
    });
    txtContinuousExposeDelay->OnChange(
        [this] { StoreExposureField(*txtContinuousExposeDelay, keys::ContinuousExposeDelay); });
    txtExposeInterval->OnChange(
        [this] { StoreExposureField(*txtExposeInterval, keys::ExposeInterval); });
    // The guided correction takes its short exposures here.
    CorrectionSeams().SimpleShortExpose = SimpleShortExpose;
}

void frmMain::cmdExpose_Click() {
    boolStopRequested = false;

    // A click while a series runs asks it to end after its current pass.
    if (IsActiveColor(cmdExpose->BackColor())) {
        boolStopExposing = true;
        cmdExpose->SetCaption("Stoping Exp.");
        return;
    }

    // The series starts: the run's buttons wait, as they were, until it ends.
    boolStopExposing = false;
    vb::VbCommandButton* const runButtons[] = {cmdRun, cmdStop, cmdNext, cmdSkip};
    for (size_t i = 0; i < std::size(runButtons); ++i)
        exposeRunButtonsEnabled[i] = runButtons[i]->Enabled();
    ApplyColorScheme(*cmdExpose);
    cmdExpose->SetCaption("Stop Expose");
    for (vb::VbCommandButton* button : runButtons) button->SetEnabled(false);

    try {
        do {
            // One exposure; the camera program's image is not saved.
            ExposeOnce(Seconds(txtContinuousExposeInterval));
            if (!boolSimulatorTelescope) {
                vb::DoEvents();
                if (boolStopRequested) {
                    brindlecourt::AddToLog("Aborted");
                    break;
                }
                vb::DoEvents();
            }
            if (chkCrossHairEnable->Value() != vb::vbUnchecked) CrossHair();
            vb::DoEvents();
            if (boolStopRequested) {
                brindlecourt::AddToLog("Aborted");
                break;
            }
            // The pause after each exposure; a failed exposure (or a camera that could not be
            // linked) ends the series after it.
            Wait(vb::Val(txtContinuousExposeDelay->Text().toStdString()));
        } while (!boolStopExposing && !boolOperationFailed &&
                 chkExposeContinuousEnable->Value() == vb::vbChecked);
    } catch (const vb::VbError& e) {
        ReportCommandError(e, "mod cmdExpose");
    }

    // Back to idle, and the run's buttons as they were.
    cmdExpose->SetBackColor(vb::vbButtonFace);
    cmdExpose->SetCaption("Expose");
    for (size_t i = 0; i < std::size(runButtons); ++i)
        runButtons[i]->SetEnabled(exposeRunButtonsEnabled[i]);
}

void frmMain::cmdExposeSolve_Click() {
    try {
        brindlecourt::AddToLog("");
        brindlecourt::AddToLog("** Expose & Plate Solve **");
        boolStopRequested = false;

        // The mount's reported position is the solve's starting point.
        const TelescopeReading dec = GetTelescopeDec();
        const TelescopeReading ra = GetTelescopeRA();
        if (!ra.ok || !dec.ok) {
            brindlecourt::AddToLog("Could not read the telescope position");
            return;
        }
        dblTargetDec = dec.value;
        dblTargetRA = NormalizeHours(ra.value);

        // One exposure, saved now: an image left from before is never solved.
        const QString fileToSolve = boolSimulatorTelescope ? kSavedImageFile : kSavedImageName;
        QFile::remove(ImageFolder() + "/" + fileToSolve);
        ExposeOnce(Seconds(txtExposeInterval));
        if (boolOperationFailed) return;  // the camera link has reported it
        if (!boolSimulatorTelescope) {
            vb::DoEvents();
            if (boolStopRequested) return;
            vb::DoEvents();
            if (!SaveImageToFile(kSavedImageName)) return;  // logged by the save
        }

        // The solve logs its own lines and sets the errors against the mount's position.
        boolAllowSpiralSearch = true;
        double solvedRA = 0, solvedDec = 0, cd11 = 0, cd12 = 0, cd21 = 0, cd22 = 0;
        SolvePlate(fileToSolve, 0, 0, solvedRA, solvedDec, cd11, cd12, cd21, cd22);
        if (!boolPlateSolved) {
            brindlecourt::AddToLog("Plate Solve failed");
            brindlecourt::AddToLog("Check Plate Solve Settings");
        }
    } catch (const vb::VbError& e) {
        ReportCommandError(e, "mod cmdExposeSolve");
    }
}

void frmMain::chkCrossHairEnable_Click() {
    cmbCrossHairWidth->SetEnabled(true);
}

void frmMain::cmbCrossHairWidth_Click() {
    SaveRegSetting(keys::CrossHairWidth, cmbCrossHairWidth->Text());
}

void frmMain::chkExposeContinuousEnable_Click() {
    SaveRegSetting(keys::ExposeContinuousEnable,
                   QString::number(chkExposeContinuousEnable->Value()));
}

void frmMain::StoreExposureField(const vb::VbTextBox& field, const SettingKey& key) {
    if (boolLoading) return;  // the design values are no change of the user's
    SaveRegSetting(key, field.Text());
}

}  // namespace brindlecourt
