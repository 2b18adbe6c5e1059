#pragma once
// The prompt window: a label, a one-line text box, OK and Cancel. Callers drive it through
// its controls: a question (text box shown, its tag "0" for a number, shown modally), an
// instruction to confirm (text box hidden, modal), or a countdown (modeless, the caller's
// one-second waits serve its buttons). Each load starts from the design state.

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

// The prompt's result: the caller sets it before showing; OK makes it true, Cancel false,
// the close box leaves it. OK also copies the typed text into strMessage (modUtility)
// while the text box is enabled.
extern bool boolUserInputOK;

class frmUserInput : public vb::VbForm {
    Q_OBJECT
  public:
    frmUserInput();

    vb::VbLabel* lblUserInput;
    vb::VbTextBox* txtUserInput;
    vb::VbCommandButton* cmdOK;
    vb::VbCommandButton* cmdCancel;

  protected:
    void InitializeComponent() override;
    void Form_Activate() override;

  private:
    void cmdOK_Click();
    void cmdCancel_Click();
    void txtUserInput_KeyPress(int& keyAscii);
};
