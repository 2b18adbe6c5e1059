#pragma once
// The pixel-scale window: for each image axis it keeps the unbinned pixel size, the focal
// length, the binning, the unbinned sky scale and the binned image scale consistent, and
// passes the image scales to the main window's solver boxes. Edits only mark the window;
// the main window's timer runs UpdatePixelScale, which does the work.

#include <QString>

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

namespace brindlecourt {

class frmSetPixelScale : public vb::VbForm {
    Q_OBJECT
  public:
    frmSetPixelScale();

    vb::VbTextBox* txtFL;
    vb::VbComboBox* cmbUnits;
    vb::VbComboBox* cmbCamBin;
    vb::VbTextBox* txtPixelSizeX;
    vb::VbTextBox* txtPixelSizeY;
    vb::VbTextBox* txtUnbinnedCCDScaleHoriz;
    vb::VbTextBox* txtUnbinnedCCDScaleVert;
    vb::VbTextBox* txtPlateScaleHoriz;
    vb::VbTextBox* txtPlateScaleVert;
    vb::VbCommandButton* cmdCalculate;
    vb::VbMenu* mnuExit;

    // Brings the other values up to date after an edit (the main window's timer). A call
    // while an update is running (a tick during the focal-length flash) does nothing.
    void UpdatePixelScale();

    bool ValueChanged() const { return boolValueChanged; }
    const QString& LastChanged() const { return strLastChanged; }
    bool Flashing() const { return flashing_; }

    // Sky scale of one micrometre at one millimetre of focal length, arcseconds (as the
    // program has it: 206, not 206.265).
    static constexpr double kScaleConstant = 206;
    static constexpr double kMillimetresPerInch = 25.4;
    static constexpr double kFlashSeconds = 1;

  protected:
    void InitializeComponent() override;
    void Form_Load() override;

  private:
    struct Axis;
    Axis AxisX() const;
    Axis AxisY() const;
    void Mark(const QString& name);
    void MarkAndStore(vb::VbTextBox* box, const char* key);
    void AxisFromPixelSize(const Axis& a, double f);
    void Publish(const Axis& a);
    void PixelSizeChanged(const Axis& a, double f);
    void FocalLengthChanged(double f);
    void BinningChanged();
    void ImageScaleChanged(const Axis& a, double f);
    void UnbinnedScaleChanged(const Axis& a, double f);
    void FlashFocalLength();
    void cmdCalculate_Click();

    bool boolValueChanged = false;
    QString strLastChanged;
    QString strBinning;
    bool updating_ = false;
    bool flashing_ = false;
};

}  // namespace brindlecourt
