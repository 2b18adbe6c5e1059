#pragma once
// The First Light wizard: leads a new user from a bright star focused by hand, through the
// choice of the System file and the window layout, to a measured V-curve and a first
// completed focus run, and offers more V-curves after it. It acts on the main and V-curve
// windows only from outside: it presses their buttons, writes their boxes, calls the V-curve
// window's automatic run and reads the run flags afterwards.

#include <QString>
#include <cstdint>
#include <map>

#include "platform/vb/Controls.h"
#include "platform/vb/ListBox.h"
#include "platform/vb/VbForm.h"
#include "wizards/WizardSteps.h"
#include "wizards/WizardTexts.h"

class frmFirstLight : public vb::VbForm {
    Q_OBJECT
  public:
    frmFirstLight();

    vb::VbMultiLineTextBox* Text1;  // the current step's instructions
    vb::VbCommandButton* cmdNext;
    vb::VbCommandButton* cmdBack;
    vb::VbCommandButton* cmdExit;  // "Cancel", "End" on the success screen
    vb::VbCommandButton* cmdSave;  // only with the MySystem warning
    vb::VbListBox* lstSystemNames;

    // The step on the screen, 0 to 8 (the run, step 5, keeps 4).
    int32_t lngStep = 0;
    // The focuser position recorded in step 3; "Again" goes back to it.
    int32_t lngStartPosition = 0;
    // The V-curve repeat count in force when the wizard opened.
    int16_t intRepeatCount = 1;
    // The chosen System's name without ".ini".
    QString strWizardSystemName;
    // Step 3 set it: Next on step 3 shows the MySystem warning once.
    bool boolWarnMySystem = false;
    // What the wizard switched off, to be switched on again at its end.
    WizardSwitches switches;

    // The buttons; later parts drive the wizard through them as the tests do.
    void cmdNext_Click();
    void cmdBack_Click();
    void cmdExit_Click();
    void cmdSave_Click();
    void lstSystemNames_Click();

    // One procedure per screen; step5 is the run.
    void step0();
    void step1();
    void step2();
    void step3();
    void step4();
    void step5();
    void step6();
    void step7();
    void step8();

    // ---- System files and the other windows' controls ----
    void ListSystemFiles();
    void WarningMessage();
    enum class SaveOutcome { NotSaved, Saved, SameFile };
    SaveOutcome SaveSystemFile();
    void SetNewSystem(const QString& path);
    void CreateMySystem();
    // Disables the window's text boxes, check boxes, option buttons and command buttons,
    // noting each one's state the first time in this wizard session; Re-activate puts the
    // noted states back and forgets them. A window the wizard unloads is noted afresh when it
    // is disabled again (it comes back with its controls as designed).
    void DeActivateAllButtons(vb::VbForm& window);
    void ReActivateAllButtons(vb::VbForm& window);

    // The "Again" wait is running.
    bool AgainWaitRunning() const { return boolAgainWaiting; }

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

  private:
    void ShowScreen(WizardScreen screen, bool backEnabled, const QString& nextCaption);
    QString FourthLine() const;
    void RunAndShowOutcome();
    void AdditionalVCurve();
    void Again();
    // Cancel's steps before the unload.
    void ExitSteps();
    void RunSimulatorMeasurement();
    void ActivateChosenSystem(const QString& chosen);
    void NoteLoadedSystem();

    // Unloads the window when loaded; its noted control states no longer apply.
    bool UnloadWindow(const char* name, bool pause = false);
    std::map<QString, std::map<QWidget*, bool>> controlStates;
    MainStartSettings startSettings;
    bool boolMyArrangementSaved = false;
    bool boolRunStarted = false;
    bool boolAgainWaiting = false;
    bool boolCancelDuringWait = false;
};
