#pragma once
// Brindlecourt's small dialogs: the options window, the yes-or-no question on the shared
// prompt window (GetUserInput), and the plate-coordinates window.

#include <QString>

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

namespace brindlecourt {

// The options window: three check boxes, each one "PolarAlign" setting ("0" or "1"), read
// at load and stored when the window closes (there is no OK or Cancel).
class frmOptions : public vb::VbForm {
    Q_OBJECT
  public:
    frmOptions();

    vb::VbCheckBox* chkImagingSWVersionCheck;
    vb::VbCheckBox* chkGreenColors;
    vb::VbCheckBox* chkEnableRestoreImagingSW;

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;
};

// Asks a yes-or-no question (caption title, text prompt) in the prompt window, topmost and
// modal: true when the user pressed OK.
bool GetUserInput(const QString& title, const QString& prompt);

// Gives the shared prompt window Brindlecourt's handlers: its place kept in
// "frmUserInputTop" and "frmUserInputLeft", and its key filter (tag 0: numbers, signs and
// either decimal point; other tags: any text; Enter presses OK).
void InstallUserInputHandlers();
// The prompt's key filter by the box's tag.
void UserInputKeyPress(const QString& tag, int& keyAscii, bool& pressOK);

// The plate-coordinates window: RA (hours, sexagesimal) and Dec (degrees) of a plate
// without coordinates; OK, Skip and Stop set m_bResult to 0, 1 and 2.
class frmCoord : public vb::VbForm {
    Q_OBJECT
  public:
    frmCoord();

    vb::VbLabel* lblPrompt;
    vb::VbTextBox* txtRA;
    vb::VbTextBox* txtDec;
    vb::VbCheckBox* chkSave;
    vb::VbCommandButton* cmdOK;
    vb::VbCommandButton* cmdSkip;
    vb::VbCommandButton* cmdCancel;

    int m_bResult = 0;
    double m_dRA = 0;
    double m_dDec = 0;
    bool m_bSave = true;

  protected:
    void Form_Load() override;

  private:
    void Validate();
    void Finish(int result);
};

}  // namespace brindlecourt
