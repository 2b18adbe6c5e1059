#pragma once
// The focus plot window: each near-focus sample's best-focus estimate (upper box) and the
// running mean (lower box), the latest mean with the convergence settings, and Accept, which
// ends the sampling at once.

#include "focus/core/FocusRunTable.h"
#include "platform/vb/Controls.h"
#include "platform/vb/PictureBox.h"
#include "platform/vb/VbForm.h"

class frmFocusPlot : public vb::VbForm {
    Q_OBJECT
  public:
    frmFocusPlot();

    vb::VbPictureBox* Pic1;
    vb::VbPictureBox* Pic2;
    vb::VbLabel* Label1;
    vb::VbLabel* Label2;
    vb::VbLabel* lblPlot;
    vb::VbMenu* mnuSet;
    vb::VbMenu* mnuSetOnTop;
    vb::VbMenu* mnuDisplayFocusPlot;
    vb::VbMenu* mnuAcceptFocusPosition;

    bool boolActive = false;
    int16_t intTolerance = 2;
    bool boolScaled = false;
    float sngLabelWidth = 0, sngLabelHeight = 0, sngLabelLength = 0;
    int16_t intConvergenceSamples = 5;

    void PlotFocus(const focuscore::FocusRunTable& dArray, int16_t tolerance);
    void GetFontMetrics(const focuscore::FocusRunTable& dArray, float& lTxtWd, float& pTxtWd,
                        float& pTxtHt);

    void mnuAcceptFocusPosition_Click();
    void mnuDisplayFocusPlot_Click();
    void mnuSetOnTop_Click();

    static constexpr double kMinHeight = 3810, kMinWidth = 3735;

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    void Form_Unload(int& cancel) override;

  private:
    void Draw(const focuscore::FocusRunTable& dArray, int16_t tolerance);
};
