#pragma once
// The temperature-data wizard: eight setup screens (0 to 7), then a timed loop (screen 8)
// that refocuses on one star at every interval by pressing the main window's Focus button,
// so that each successful focus run writes its temperature and position to the temperature
// log. A failed run is retried after a delay, a set number of times; the loop ends by itself
// at the auto-stop time ("Temp comp. completed"). The wizard measures nothing itself.

#include <QString>
#include <cstdint>

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

class frmTempCompWizard : public vb::VbForm {
    Q_OBJECT
  public:
    frmTempCompWizard();

    vb::VbMultiLineTextBox* Text1;
    vb::VbCommandButton* cmdNext;
    vb::VbCommandButton* cmdBack;
    vb::VbCommandButton* cmdStop;
    vb::VbFrame* frmData1;
    vb::VbTextBox* txtAttempts;
    vb::VbTextBox* txtDelay;
    vb::VbCheckBox* chkStopOnFail;
    vb::VbFrame* frmData2;
    vb::VbTextBox* txtLongInterval;
    vb::VbLabel* lblInterval;
    vb::VbFrame* frmData3;
    vb::VbTextBox* txtAutoStop;
    vb::VbTextBox* txtAutoStopDateTime;
    vb::VbCheckBox* chkCenterWithTelescope;
    vb::VbMenu* mnuExit;

    int32_t lngStep = 0;
    uintptr_t lngTimerID = 0;
    bool boolTimerArmed = false;
    int16_t intAttempt = 0;
    double dblKeptExposure = 0;
    // UTC Julian dates of the last time computation and of the auto stop.
    double dblNowJD = 0;
    double dblAutoStopJD = 0;

    // The buttons and the menu; tests drive the wizard through them.
    void cmdNext_Click();
    void cmdBack_Click();
    void cmdStop_Click();
    void mnuExit_Click();

    void step0();
    void step1();
    void step2();
    void step3();
    void step4();
    void step5();
    void step6();
    void step7();
    void step8();

    // The system timer's callback reaches this.
    void TimerFired() override;
    // One cycle of the loop.
    void GetPositionDueToTrigger();

    // The text boxes' checks: a key (Enter checks the box) and the focus leaving the box.
    // Both answer whether the box was accepted.
    bool CheckBoxOnEnter(vb::VbTextBox& box);
    bool CheckBoxOnLeave(vb::VbTextBox& box);
    void txtAutoStop_Change();

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

  private:
    struct Screen;
    void ShowScreen(const Screen& screen);
    void ArmTimer(int64_t ms);
    void KillTimerIfArmed();
    void ComputeAutoStop();
    int64_t LongIntervalMs(bool wholeSeconds);
    void ReportCycleError(int32_t number, const QString& description);
    // Stop was pressed since the loop started: a running cycle arms no timer.
    bool boolLoopStopped = false;
    // The last interval the loop could use, for re-arming after an error.
    int64_t lngLastIntervalMs = 60000;
};
