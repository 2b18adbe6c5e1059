#pragma once
// The V-curve wizard: new V-curves for the active system. The user centres and focuses a
// star by hand and chooses the System file; the V-curve window's automatic run then learns
// the figures into the System file's profile and ends with a focus run. A reduced First
// Light wizard: no window layout, no focuser check, no disabled controls, no fresh
// MySystem.ini and no further V-curves after success.

#include <QString>
#include <cstdint>

#include "platform/vb/Controls.h"
#include "platform/vb/ListBox.h"
#include "platform/vb/VbForm.h"
#include "wizards/WizardSteps.h"
#include "wizards/WizardTexts.h"

class frmVCurveWizard : public vb::VbForm {
    Q_OBJECT
  public:
    frmVCurveWizard();

    vb::VbMultiLineTextBox* Text1;
    vb::VbCommandButton* cmdNext;
    vb::VbCommandButton* cmdBack;
    vb::VbCommandButton* cmdExit;
    vb::VbListBox* lstSystemNames;

    // The step on the screen (the run, step 4, keeps 3).
    int32_t lngStep = 0;
    // The focuser position recorded in step 1; "Again" goes back to it.
    int32_t lngStartPosition = 0;
    QString strWizardSystemName;
    WizardSwitches switches;

    // The buttons; later parts drive the wizard through them as the tests do.
    void cmdNext_Click();
    void cmdBack_Click();
    void cmdExit_Click();
    void lstSystemNames_Click();

    void step0();
    void step1();
    void step2();
    void step3();
    void step4();
    void step5();
    void step6();
    // Makes the window topmost.
    void SetOnTop();
    void ListSystemFiles();

    bool AgainWaitRunning() const { return boolAgainWaiting; }

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

  private:
    void ShowScreen(WizardScreen screen, bool backEnabled, const QString& nextCaption);
    void RunAndShowOutcome();
    void Again();

    MainStartSettings startSettings;
    bool boolRunStarted = false;
    bool boolAgainWaiting = false;
    bool boolCancelDuringWait = false;
};
