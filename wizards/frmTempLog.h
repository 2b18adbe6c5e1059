#pragma once
// The temperature log window: shows the temperature log's last lines (AddToTempLog fills
// txtTempLog while the window is visible) and samples the focuser's temperature into the log
// once per interval (program setting "TempLogInterval", minutes). Loading the window starts
// the sampling, unloading it ends it; hiding it does not. Its place is stored at unload
// ("TempLogTop", "TempLogLeft", twips).

#include <QDateTime>
#include <cstdint>

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

class frmTempLog : public vb::VbForm {
    Q_OBJECT
  public:
    frmTempLog();

    vb::VbMultiLineTextBox* txtTempLog;
    // The sampling timer. A window timer's period is at most about a minute, so a longer
    // interval is waited out in parts; the tick comes once the whole interval has passed.
    vb::VbTimer* tmrAlarm;
    vb::VbMenu* mnuFile;
    vb::VbMenu* mnuFileClear;
    vb::VbMenu* mnuFileClose;
    vb::VbMenu* mnuSet;
    vb::VbMenu* mnuSetOnTop;
    vb::VbMenu* mnuSetTempInterval;

    // The sampling interval (seconds) and the moment the next sample is due.
    double dblIntervalSeconds = 0;
    QDateTime dtNextSample;

    // One tick of the sampling timer.
    void tmrAlarm_Timer();
    void iniGetTempSettings();
    QDateTime GetNextAlarmTime();

    void mnuFileClear_Click();
    void mnuFileClose_Click();
    void mnuSetOnTop_Click();
    void mnuSetTempInterval_Click();

    // Arms the sampling timer for a period (ms) and enables it; the timer repeats with it.
    void ArmSampling(int64_t periodMs);
    void StopSampling();
    // The period the timer is armed with (0 when stopped) and what is left of it.
    int64_t SamplingPeriodMs() const { return periodMs_; }

    // Design, twips.
    static constexpr double kDesignWidth = 4200, kDesignHeight = 3600;
    static constexpr double kMinWidth = 1500, kMinHeight = 3500;

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int& cancel) override;

  private:
    void AlarmPartElapsed();
    void ArmNextPart();
    void TakeSample();
    int64_t periodMs_ = 0;
    int64_t leftMs_ = 0;
};
