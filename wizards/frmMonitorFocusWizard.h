#pragma once
// The focus monitor: at every interval a short series of single exposures of the target star,
// its average HFD listed with the time and the focuser temperature and compared with a
// baseline; a change of at least the trigger presses the main window's Focus button and the
// average measured after it becomes the new baseline. It stops by itself at the auto stop
// (UTC) and measures nothing itself: it presses the main window's Find, Expose and Focus.

#include <QString>
#include <cstdint>

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

class frmMonitorFocusWizard : public vb::VbForm {
    Q_OBJECT
    // The shut-down's unloading of all windows kills this timer first.
    Q_PROPERTY(qulonglong TimerID READ TimerIdValue)
  public:
    frmMonitorFocusWizard();

    vb::VbTextBox* txtTimerInterval;
    vb::VbTextBox* txtFocusSS;
    vb::VbTextBox* txtRefocusTrigger;
    vb::VbTextBox* txtAutoStop;
    vb::VbTextBox* txtAutoStopDateTime;
    vb::VbComboBox* cmbFocusHFD;
    vb::VbCommandButton* cmdFocusMonitor;
    vb::VbCommandButton* cmdSuspend;

    uintptr_t TimerID = 0;
    bool boolTimerArmed = false;
    bool boolTargetFound = false;
    bool boolSuspended = false;
    double dblTargetExposure = 0;
    double dblKeptExposure = 0;
    float sngBaselineHFD = 0;
    // UTC Julian dates of the last computation and of the auto stop.
    double dblNowJD = 0;
    double dblAutoStopJD = 0;

    void cmdFocusMonitor_Click();
    void cmdSuspend_Click();
    void txtAutoStop_Change();
    bool CheckAutoStopOnEnter();
    bool CheckAutoStopOnLeave();

    void TimerFired() override;
    // One cycle.
    void GetAverageHFD();
    // One averaged measurement: whether it completed (a star lost or Suspend: not).
    bool GetAvgHFD(float& average);
    void getTargetStar();
    void SetLongTimer();
    double getKVexposure();
    void RestoreKVexposure(double exposure);

    bool CycleRunning() const { return boolCycleRunning; }
    // Refocuses (Focus presses) since the window was loaded.
    int RefocusCount() const { return intRefocusCount; }

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

  private:
    qulonglong TimerIdValue() const { return TimerID; }
    void ComputeAutoStop();
    void KillTimer();
    void ReportFailure();
    void AddMeasurementLine(float average);
    void RunCycle();
    // The exposures, trigger and interval can be used by a cycle; otherwise says so.
    bool EntriesUsable();
    bool boolCycleRunning = false;
    int intRefocusCount = 0;
};
