#pragma once
// The focus histogram window: how the best-focus estimates of the current run are spread,
// one hatched bar per bin of focuser positions. Its font follows the window's size.

#include "focus/core/FocusRunTable.h"
#include "platform/vb/Controls.h"
#include "platform/vb/PictureBox.h"
#include "platform/vb/VbForm.h"
#include "platform/vb/core/Array2D.h"

class frmFocusHistogram : public vb::VbForm {
    Q_OBJECT
  public:
    frmFocusHistogram();

    // The client area the histogram is drawn on.
    vb::VbPictureBox* picPlot;
    vb::VbMenu* mnuSet;
    vb::VbMenu* mnuSetOnTop;
    vb::VbMenu* mnuDisplayHistogram;

    bool boolLoaded = false;
    float sngRawHeight = 0, sngRawWidth = 0, sngRawFontSize = 8;
    bool boolRawHeightTaken = false;
    int16_t intMaxCount = 0;
    float sngLabelWidth = 0, sngLabelHeight = 0, sngLabelLength = 0;

    void FocusHistogramPlot(const focuscore::FocusRunTable& fArray);
    void GetTextMetrics(const vb::Array2D<double>& bins, float& pTxtWd, float& pTxtHt,
                        float& lTxtWd);
    void GetRawFormDims();
    float FontSize() const;

    void mnuDisplayHistogram_Click();
    void mnuSetOnTop_Click();

    static constexpr double kMinHeight = 2750, kMinWidth = 3735;

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    void Form_Unload(int& cancel) override;

  private:
    void Draw(const focuscore::FocusRunTable& fArray);
};
