#pragma once
// The focuser jog window ("Jog Focuser"): moves the focuser by hand, inward or outward by a
// typed distance or to a typed position, stops a move, and shows the position while open.
// Every move goes through MoveFocuser. The Move To button is red exactly while its move
// runs: the automation status reads that colour.
//
// Program settings: "MoveFocuserTop", "MoveFocuserLeft" (twips; text that is no number
// counts as 0), "MoveFocuserIncrement" (default "0"), "MoveFocuserPosition" (default
// "1000") and "MoveFocuserOnTop" ("0" or "1"), restored at each load and stored at unload.

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

class frmMoveFocuser : public vb::VbForm {
    Q_OBJECT
  public:
    frmMoveFocuser();

    vb::VbCheckBox* chkOnTop;
    vb::VbLabel* Label1;
    vb::VbTextBox* txtFocuserPosition;
    vb::VbCommandButton* cmdIn;
    vb::VbTextBox* txtMoveIncrement;
    vb::VbCommandButton* cmdOut;
    vb::VbTextBox* txtNewPosition;
    vb::VbCommandButton* cmdStop;
    vb::VbCommandButton* cmdMoveTo;
    vb::VbTimer* Timer1;

    void DisableButtons();
    void EnableButtons();
    void StartTimer();
    void StopTimer();

    // Event handlers, called by the controls and by tests.
    void cmdIn_Click();
    void cmdOut_Click();
    void cmdMoveTo_Click();
    void cmdStop_Click();
    void chkOnTop_Click();
    void Timer1_Timer();

    // How long "Enter a valid number" stays up, seconds.
    static constexpr double kInvalidNumberSeconds = 5;

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Form_Unload(int& cancel) override;

  private:
    // In and Out: a move by the distance from the present position.
    void Jog(vb::VbCommandButton* button, int sign, bool startTimer);
    // The move of a pressed button; false when the window was closed meanwhile (then none of
    // its controls may be touched).
    bool RunMove(int32_t target);
    // The number in a box as a whole 32-bit number; the pop-up and false when it is none.
    bool WholeNumberIn(const vb::VbTextBox* box, int32_t& value);

    bool moving_ = false;
    bool closeAfterMove_ = false;
};
