#pragma once
// The plot window "Polar Plot": where the mount's polar axis lies around the pole, drawn as a
// target, with the error as magnitude and angle and as the elevation and azimuth corrections
// to make. The main window's PlotPolar draws it and fills its boxes; the run writes the two
// offset boxes. The X and Y components and the offsets lie outside the visible area, as the
// window was designed; the program fills them all the same.

#include "platform/vb/Controls.h"
#include "platform/vb/PictureBox.h"
#include "platform/vb/VbForm.h"

namespace brindlecourt {

class frmPolarPlot : public vb::VbForm {
    Q_OBJECT
  public:
    frmPolarPlot();

    vb::VbFrame* Frame1;
    vb::VbLabel* Label1;
    vb::VbTextBox* txtErrorMagnitude;
    vb::VbLabel* lblDec_Unit;
    vb::VbLabel* lblDec_Error;
    vb::VbLabel* Label2;
    vb::VbTextBox* txtErrorAngle;
    vb::VbLabel* lblRA_Unit;
    vb::VbLabel* lblRA_Error;
    vb::VbLabel* Label8;
    vb::VbTextBox* txtPositionEastWest;
    vb::VbLabel* Label6;
    vb::VbLabel* Label9;
    vb::VbTextBox* txtPositionUpDown;
    vb::VbLabel* Label7;

    vb::VbFrame* Frame2;
    vb::VbLabel* Label12;
    vb::VbTextBox* txtAltitudeError;
    vb::VbLabel* lblElevation_Unit;
    vb::VbLabel* lblElevation_Error;
    vb::VbLabel* Label13;
    vb::VbTextBox* txtAzimuthError;
    vb::VbLabel* lblAzimuth_Unit;
    vb::VbLabel* lblAzimuth_Error;
    vb::VbLabel* Label10;
    vb::VbTextBox* txtOffsetRA;
    vb::VbLabel* Label11;
    vb::VbTextBox* txtOffsetDec;

    vb::VbPictureBox* picPolarPlot;
    vb::VbLabel* Label5;
    vb::VbLabel* Label16;
    // Would blink the marker-coloured labels; nothing enables it.
    vb::VbTimer* Timer1;

    static constexpr int kBlinkMs = 500;

    void Timer1_Timer();

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

  private:
    // The place beside the loaded main window, twips; unchanged without it.
    void PlaceBesideMainWindow(int32_t& top, int32_t& left) const;
};

}  // namespace brindlecourt
