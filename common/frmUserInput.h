#pragma once
// The prompt window: a label, a one-line text box, OK and Cancel. Callers drive it through
// its controls: a question (text box shown, its tag "0" for a number, shown modally), an
// instruction to confirm (text box hidden, modal), or a countdown (modeless, the caller's
// one-second waits serve its buttons). Each load starts from the design state.

#include <functional>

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

    // What a program adds to the shared window: handlers run at the end of its load and
    // unload (keeping its place), and its own key filter (by the box's tag; pressOK asks for
    // OK to be pressed). Unset: the window keeps no place and filters as described above.
    static std::function<void(frmUserInput&)> loadHandler;
    static std::function<void(frmUserInput&)> unloadHandler;
    static std::function<void(const QString& tag, int& keyAscii, bool& pressOK)> keyFilter;

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;
    void Form_Activate() override;

  private:
    void cmdOK_Click();
    void cmdCancel_Click();
    void txtUserInput_KeyPress(int& keyAscii);
};
