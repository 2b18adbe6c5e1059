#pragma once
// Brindlecourt's telescope window: the chosen driver, its setup, connect and disconnect, and
// a poll of the link once a second that keeps the status and the buttons true.

#include "devices/focuser_telescope/TelescopeWindowLink.h"
#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

namespace brindlecourt {

class frmTelescope : public vb::VbForm {
    Q_OBJECT
  public:
    frmTelescope();

    vb::VbFrame* fraTelescopeSelection;
    vb::VbTextBox* txtTelescopeName;
    vb::VbCommandButton* cmdPickTelescope;
    vb::VbCommandButton* cmdTelescopeSetup;
    vb::VbCommandButton* cmdConnectTelescope;
    vb::VbCommandButton* cmdDisconnectTelescope;
    vb::VbTextBox* txtTelescopeSelectionStatus;
    vb::VbTimer* Timer1;

    static constexpr int kPollMs = 1000;
    // Polls that failed in a row before the link counts as lost.
    static constexpr int kPollFailuresForLinkLost = ReadFailureCount::kLinkLostAfter;

    // With reset True clears the count of failed polls and returns False; otherwise counts
    // one more and returns True from the kPollFailuresForLinkLost-th on.
    bool CountPollFailures(bool reset);
    int PollFailures() const { return pollFailures.Failures(); }

    void cmdPickTelescope_Click();
    void cmdTelescopeSetup_Click();
    void cmdConnectTelescope_Click();
    void cmdDisconnectTelescope_Click();
    void Timer1_Timer();

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

  private:
    void ShowNotConnectedButtons();
    TelescopeWindowHooks Hooks();
    ReadFailureCount pollFailures;
};

}  // namespace brindlecourt
