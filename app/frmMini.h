#pragma once
// The compact window ("Kestrava"): seven buttons that stand in for the main window when the
// user wants the screen free. Each operation button presses the main window's button of the
// same name, so every operation runs as if started there; Maxi hides this window and shows
// the main window again. Closing it ends the program, as closing the main window does.
//
// Program settings "MiniTop" and "MiniLeft" (twips; text that is no number counts as 0):
// restored at the first load, stored whenever the window stops being the active one.

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

class frmMini : public vb::VbForm {
    Q_OBJECT
  public:
    frmMini();

    vb::VbCommandButton* cmdFindStar;
    vb::VbCommandButton* cmdSingleExpose;
    vb::VbCommandButton* cmdStop;
    vb::VbCommandButton* cmdExpose2;
    vb::VbCommandButton* cmdSelectAndFocus;
    vb::VbCommandButton* cmdMaxi;
    vb::VbCommandButton* cmdAcquireStar;

    // Event handlers, called by the controls and by tests.
    void cmdMaxi_Click();
    // Stores the window's place ("MiniTop", "MiniLeft").
    void StorePosition();

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Deactivate() override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Form_Unload(int& cancel) override;
};
