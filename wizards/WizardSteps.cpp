/*
 * Provides the steps the two wizards share: switching convergence, the focus plot and the
 * histogram off and back on, holding the Optec TCF's temperature compensation off, the bounded
 * "Again" wait, and restoring the main window's start choices. WizardSwitches lists each System
 * file it changed, so PutBack writes only those files. CompensationHeldOff switches on at most
 * once, through On() or its destructor. MoveBackToStart starts a move and then runs
 * WaitWhileFocuserMoves, with the caller's waiting and cancelled flags linking it to the Cancel
 * handling. MainStartSettings::PutBack writes back what the last Note read.
 */
#include "wizards/WizardSteps.h"

#include <QDir>
#include <QWidget>

#include "app/frmMain.h"
#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserMoves.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Controls.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"

namespace {
// One pass of the "Again" wait, milliseconds.
constexpr double kMoveWaitPassMs = 100;

bool BooleanText(const QString& text) {
    return vb::CBoolText(text.toStdString());
}

// Only the configured Optec TCF is switched. IdentifierOnly skips the connection check, so a
// disconnected TCF is switched under it but not under the default test.
bool CompensationApplies(TcfTest test) {
    if (strFocuserProgID != kOptecTcfProgId) return false;
    return test == TcfTest::IdentifierOnly || boolFocuserConnected;
}
}  // namespace

void ReportWizardError(const vb::VbError& error, const QString& label) {
    strErrorMessage = QString::fromStdString(vb::ErrorReportText(error, label.toStdString()));
    Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
    Services().AddToLog(strErrorMessage);
}

// ---- The three switches ----

void WizardSwitches::SwitchOff() {
    // State is reset first, so it reflects only this load.
    histogramWasOn_ = plotWasOn_ = false;
    convergenceFiles_.clear();
    SwitchOffConvergenceIn(strSystemIniFile);
    // With the default "False", an absent setting counts as off and is not written.
    if (BooleanText(Services().GetProfileValue("ShowFocusHistogram", "False"))) {
        histogramWasOn_ = true;
        Services().SaveProfileValue("ShowFocusHistogram", "False");
    }
    if (BooleanText(Services().GetProfileValue("ShowFocusPlot", "False"))) {
        plotWasOn_ = true;
        Services().SaveProfileValue("ShowFocusPlot", "False");
    }
}

void WizardSwitches::SwitchOffConvergenceIn(const QString& file) {
    // Empty names and files already listed are skipped, so each file is written and listed at most
    // once. A file whose value is already off is not listed, so PutBack never switches it on.
    if (file.isEmpty() || convergenceFiles_.contains(file)) return;
    if (!BooleanText(iniGetData("Config", "FocusConvergenceEnable", "0", file))) return;
    iniPutData("Config", "FocusConvergenceEnable", "0", file);
    convergenceFiles_.append(file);
}

void WizardSwitches::CopyMade(const QString& source, const QString& copy) {
    Forget(copy);
    // The copy's old entry is dropped first. A copy of a listed file carries the source's "0" and
    // is listed, and any other copy is checked on its own.
    if (convergenceFiles_.contains(source))
        convergenceFiles_.append(copy);
    else
        SwitchOffConvergenceIn(copy);
}

void WizardSwitches::Forget(const QString& file) {
    convergenceFiles_.removeAll(file);
}

void WizardSwitches::PutBack() {
    // Each listed file read True when it was switched, so "1" is its own value. Clearing
    // everything afterwards makes a second PutBack write nothing.
    for (const QString& file : convergenceFiles_)
        iniPutData("Config", "FocusConvergenceEnable", "1", file);
    convergenceFiles_.clear();
    if (histogramWasOn_) Services().SaveProfileValue("ShowFocusHistogram", "True");
    if (plotWasOn_) Services().SaveProfileValue("ShowFocusPlot", "True");
    histogramWasOn_ = plotWasOn_ = false;
}

// ---- The Optec TCF's compensation ----

void SwitchCompensationOff(TcfTest test) {
    if (!CompensationApplies(test)) return;
    // The flag is set before switching off and cleared only after switching on returns, so it
    // stays set if that call raises.
    boolTCFTempCompOff = true;
    FocuserTempCompOff();
}

void SwitchCompensationOn(TcfTest test) {
    if (!CompensationApplies(test)) return;
    FocuserTempCompOn();
    boolTCFTempCompOff = false;
}

CompensationHeldOff::CompensationHeldOff(TcfTest test) : test_(test) {
    off_ = true;  // a failing switch-off is still switched on again on the way out
    SwitchCompensationOff(test_);
}

CompensationHeldOff::~CompensationHeldOff() {
    if (!off_) return;
    // A failure is logged rather than thrown, since an exception leaving a destructor during
    // unwinding ends the program.
    try {
        SwitchCompensationOn(test_);
    } catch (const vb::VbError& e) {
        Services().AddToLog(QString::fromStdString(vb::ErrorReportText(e, "FocuserTempCompOn")));
    }
}

void CompensationHeldOff::On() {
    if (!off_) return;
    // Clearing off_ first keeps the destructor from switching on again, even when this call
    // raises.
    off_ = false;
    SwitchCompensationOn(test_);
}

// ---- "Again" ----

bool WaitWhileFocuserMoves(int32_t target, const std::function<bool()>& ended) {
    vb::Clock& clock = vb::Clock::Instance();
    // The deadline comes from the link's timeout in seconds; for example, 30 s ends at NowMs() +
    // 30000.
    const double endMs = clock.NowMs() + FocuserMoveTimeoutSeconds() * 1000;
    while (FocuserIsMoving()) {
        // ended is checked on each pass before the deadline, and an empty function is skipped.
        if (ended && ended()) return false;
        if (clock.NowMs() >= endMs) {
            Services().AddToLog("Focuser did not reach " + QString::number(target));
            return false;
        }
        // Each 100 ms pause is where Cancel or a closing window can change what ended reads.
        vb::WaitMilliseconds(kMoveWaitPassMs);
    }
    return true;
}

AgainEnd MoveBackToStart(vb::VbForm& window, vb::VbMultiLineTextBox& text,
                         vb::VbCommandButton& next, const QString& waitText, int32_t start,
                         bool& waiting, bool& cancelled) {
    next.SetCaption("Next");
    // Next stays disabled through the wait, so it cannot be pressed while the focuser moves.
    next.SetEnabled(false);
    text.SetText(waitText);
    const QString moving = "Moving back to initial focus position";
    Services().AddToLog(moving);
    Services().ShowPopupMessage(moving, Services().MessageDisplayTime());
    // From here a Cancel ends the wait first; the wizard ends after it.
    waiting = true;
    cancelled = false;
    // The guard clears waiting on every way out, including an error from the move or the wait.
    struct WaitEnds {
        bool& flag;
        ~WaitEnds() { flag = false; }
    } waitEnds{waiting};
    MoveFocuser(start, false, false);
    // The wait's answer is not used; the window's state and cancelled decide the result.
    WaitWhileFocuserMoves(start, [&] { return cancelled || !window.IsLoaded(); });
    waiting = false;
    // Returns before the buttons of a closed window are touched.
    if (!window.IsLoaded()) return AgainEnd::WindowClosed;  // closed by its close box
    next.SetEnabled(true);
    if (!cancelled) return AgainEnd::Done;
    // cancelled is cleared so a later "Again" starts afresh; the caller learns of the Cancel from
    // the result.
    cancelled = false;
    return AgainEnd::Cancelled;
}

// ---- The main window's start settings ----

void MainStartSettings::Note() {
    frmMain& f = vb::Form<frmMain>();
    // -1 means no option was set. If several are set, the last one listed wins.
    option_ = -1;
    for (const auto& [index, button] : f.optStart.Items())
        if (button->Value()) option_ = index;
    startHfd_ = f.txtInitialFocusHFD->Text();
    startPosition_ = f.txtInitFocusPosition->Text();
    changed_ = f.boolSystemChanged;
}

void MainStartSettings::PutBack() const {
    frmMain& f = vb::Form<frmMain>();
    // With -1, every option is cleared.
    if (option_ >= 0) {
        f.optStart[option_]->SetValue(true);
    } else {
        for (const auto& [index, button] : f.optStart.Items()) button->SetValue(false);
    }
    f.txtInitialFocusHFD->SetText(startHfd_);
    f.txtInitFocusPosition->SetText(startPosition_);
    f.boolSystemChanged = changed_;
}

// ---- System files ----

SystemFileNames ListSystemFileNames(const QString& folder, const QString& activeFileName) {
    const QDir dir(folder);
    // An empty name raises too, since QDir("") would mean the current directory.
    if (folder.isEmpty() || !dir.exists()) vb::RaiseRuntimeError(vb::kErrPathNotFound);
    SystemFileNames list;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        // The match is case-sensitive, so "A.INI" is left out.
        if (!name.endsWith(".ini", Qt::CaseSensitive)) continue;
        list.names.append(GetBaseFileName(name));
        // Set after the append, so the position counts from 1 among listed names; the third listed
        // gives 3.
        if (name == activeFileName) list.activePosition = static_cast<int>(list.names.size());
    }
    return list;
}

void BringToFront(QWidget& window) {
    // Raises the window above its siblings, then asks for it to become the active window with
    // keyboard focus.
    window.raise();
    window.activateWindow();
}
