#pragma once
// The pixel-scale window ("Set Pixel Scale"): the camera's unbinned plate scale in arc
// seconds per pixel from its pixel size and the telescope's focal length, written into the
// AcquireStar settings window and stored for plate solving.

#include <optional>

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

// Plate scale, arc seconds per pixel, of a pixel (micrometres) at a focal length (mm): the
// program's factor 206 (not 206.265), rounded to 3 decimals, halves to even.
double PlateScaleArcsecPerPixel(double pixelMicrometres, double focalLengthMm);

class frmSetPixelScale : public vb::VbForm {
    Q_OBJECT
  public:
    frmSetPixelScale();

    vb::VbTextBox* txtFL;
    vb::VbComboBox* cmbUnits;  // "in" or "mm"
    vb::VbTextBox* txtPixelSizeX;
    vb::VbTextBox* txtPixelSizeY;
    vb::VbTextBox* txtPlateScaleHoriz;
    vb::VbTextBox* txtPlateScaleVert;
    vb::VbCommandButton* cmdCalculate;
    vb::VbMenu* mnuExit;

    void cmdCalculate_Click();
    void mnuExit_Click();
    // The three entries: the check on Enter and on leaving.
    void Entry_KeyPress(vb::VbTextBox* box, int& keyAscii);
    void Entry_LostFocus(vb::VbTextBox* box);

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
};
