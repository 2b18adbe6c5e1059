#pragma once
// The AcquireStar settings window: the settings of the star acquisition and of the
// plate-solving engine on two tabs ("Setup" and "PinPoint"), loaded from the program settings
// and stored back on every tab change, on unload and before the catalogue test; and three
// tests: a pointing exposure with a plate solve (Expose & Solve), the catalogue test (Test
// Path) and the pixel-scale calculator ("...").

#include <QTabWidget>
#include <cstdint>

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

class frmAcquireStarSetup : public vb::VbForm {
    Q_OBJECT
  public:
    frmAcquireStarSetup();

    QTabWidget* SSTab1;
    // Tab 0 "Setup".
    vb::VbCheckBox* chkReturnSlewEnable;
    vb::VbTextBox* txtMinTgtStarMag;
    vb::VbTextBox* txtMaxTgtStarMag;
    vb::VbTextBox* txtMinStarMag;
    vb::VbTextBox* txtBrightStarSep;
    vb::VbTextBox* txtMaxNearbyStarMag;
    vb::VbTextBox* txtNearbyStarSep;
    vb::ControlArray<vb::VbOptionButton> optCenterStar;  // 0 "None", 1 "Auto", 2 "PinPoint"
    vb::VbTextBox* txtMinSlew;
    vb::VbTextBox* txtMinAltitude;
    vb::VbCheckBox* chkZenith;
    vb::VbCheckBox* chkMeridianCross;
    vb::VbTextBox* txtSettleTime;
    vb::VbTextBox* txtExp;
    vb::VbTextBox* txtPositionReturnSlewError;
    vb::VbCheckBox* chkSpiralSearch;
    vb::VbCheckBox* chkFinalPointingUpdate;
    vb::VbCheckBox* chkAllowSync;
    vb::VbTextBox* txtSolveAttempts;
    // Tab 1 "PinPoint".
    vb::VbComboBox* cmbppCat;
    vb::VbTextBox* txtppCatPath;
    vb::VbCommandButton* cmdSetppPath;
    vb::VbTextBox* txtMinCatStarMag;
    vb::VbTextBox* txtMaxCatStarMag;
    vb::VbTextBox* txtCatExpansion;
    vb::VbCommandButton* cmdExpose_Solve;
    vb::VbCommandButton* cmdTestPinPoint;
    vb::VbComboBox* cmbppBinning;
    vb::VbTextBox* txtPlateScaleHoriz;  // arc seconds per unbinned pixel
    vb::VbTextBox* txtPlateScaleVert;
    vb::VbCommandButton* cmdSetScale;
    vb::VbTextBox* txtPlateBorder;
    vb::VbTextBox* txtMinBrightness;
    vb::VbTextBox* txtMinSize;
    vb::VbTextBox* txtSigmaAboveMean;
    vb::VbTextBox* txtMaxSolveTime;
    // Menus.
    vb::VbMenu* mnuFiles;  // "Exit"
    vb::VbMenu* mnuSet;
    vb::VbMenu* mnuSetDefault;

    // The catalogue the window shows (the list's item data).
    int16_t CurrentCatalog() const { return currentCatalog_; }

    void LoadComboCat(vb::VbComboBox* list);
    void LoadComboBinning(vb::VbComboBox* list);
    void LoadForm();
    void SaveFormData();
    void getCatName(vb::VbComboBox* list, int index);
    void setCatpath(vb::VbTextBox* box, int index);
    void GetPath(vb::VbTextBox* box);
    void SetCatPathEnable(int index);

    void SSTab1_Click();
    void cmbppCat_Click();
    void cmdSetppPath_Click();
    void cmdSetScale_Click();
    void cmdExpose_Solve_Click();
    void cmdTestPinPoint_Click();
    void chkReturnSlewEnable_Click();
    void mnuFiles_Click();
    void mnuSetDefault_Click();
    void txtCatMag_KeyPress(vb::VbTextBox* box, int& keyAscii);
    void txtSolveAttempts_KeyPress(int& keyAscii);
    void txtCatExpansion_LostFocus();
    // A separation past its bound is put back to the bound.
    void txtStarSep_LostFocus(vb::VbTextBox* box, double most);
    void txtExp_LostFocus();
    void txtSettleTime_LostFocus();
    void txtMinAltitude_LostFocus();
    void txtPositionReturnSlewError_LostFocus();
    void txtMaxCatStarMag_Change();

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

  private:
    void BuildSetupTab(QWidget* page);
    void BuildPinPointTab(QWidget* page);

    int16_t currentCatalog_ = 0;
    bool loadingForm_ = false;
};
