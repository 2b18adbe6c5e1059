// The main window's polar-error plots: the polar plot in the plot window (and its two older
// versions, which nothing calls), the format of error values, the error plot of the plates,
// and the "Polar Plot" button.

#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbFormat.h"
#include "polaralign/Utilities.h"
#include "polaralign/core/PolarPlot.h"
#include "polaralign/frmLog.h"
#include "polaralign/frmMain.h"
#include "polaralign/frmPolarPlot.h"
#include "polaralign/modComponentsTelescope.h"

namespace brindlecourt {

namespace {

// The polar plot's drawing, in rings of its scale: the axes and the scale mark reach this
// far, ring i lies at kRingRadius i, and the marker has this radius.
constexpr double kAxisReach = 0.85, kRingRadius = 0.8, kScaleMarkBottom = 0.65;
constexpr double kMarkerRadius = 0.05;
// The older plots' marker: always green.
constexpr int32_t kGreen = 32768;

QString Fmt(double value, const char* pattern) {
    return QString::fromStdString(vb::Format(value, pattern));
}

void PrintAt(vb::VbPictureBox& pic, double x, double y, const QString& text) {
    pic.SetCurrentX(x);
    pic.SetCurrentY(y);
    pic.Print(text);
}

// The target without its marker: axes, rings, the scale mark with the outer ring's value and
// unit, and the directions. Facing the south pole, E lies on the left.
void DrawTarget(vb::VbPictureBox& pic, int rings, const QString& outerValue,
                const QString& unitText, bool southernSite) {
    const double R = rings;
    pic.Scale(-R, R, R, -R);
    pic.Cls();
    pic.SetForeColor(0);
    pic.Line(0, kAxisReach * R, 0, -kAxisReach * R);
    pic.Line(kAxisReach * R, 0, -kAxisReach * R, 0);
    for (int i = 1; i <= rings; ++i) pic.Circle(0, 0, kRingRadius * i);
    pic.Line(kRingRadius * R, 0, kRingRadius * R, -kScaleMarkBottom * R);
    PrintAt(pic, 0.78 * R, -0.7 * R, outerValue);
    PrintAt(pic, 0.65 * R, -0.8 * R, unitText);
    PrintAt(pic, -0.05 * R, 0.98 * R, "Up");
    PrintAt(pic, -0.1 * R, -0.85 * R, "Down");
    const double rightX = 0.9 * R, leftX = -0.95 * R, labelY = 0.04 * R;
    PrintAt(pic, southernSite ? leftX : rightX, labelY, "E");
    PrintAt(pic, southernSite ? rightX : leftX, labelY, "W");
}

// The marker at the axis's place on the plot, and the unit labels in its colour.
void DrawMarker(frmPolarPlot& plot, const PolarPlotScale& scale, const PlotPoint& axis,
                int32_t color) {
    plot.picPolarPlot->Circle(kRingRadius * axis.x / scale.unitStep,
                              kRingRadius * axis.y / scale.unitStep, kMarkerRadius * scale.rings,
                              color);
    for (vb::VbLabel* unit :
         {plot.lblDec_Unit, plot.lblRA_Unit, plot.lblElevation_Unit, plot.lblAzimuth_Unit})
        unit->SetForeColor(color);
}

// The site's latitude, when the telescope or the settings give one.
struct Site {
    bool known = false;
    double latitudeDeg = 0;
    bool south() const { return known && latitudeDeg < 0; }
};
Site ReadSite() {
    const TelescopeReading latitude = SiteLatitude();
    return {latitude.ok, latitude.value};
}

frmPolarPlot& ShowPlotWindow() {
    frmPolarPlot& plot = vb::Form<frmPolarPlot>();
    plot.Show();
    plot.raise();
    plot.activateWindow();
    return plot;
}

// The plot's X box tells how far east of the pole the axis lies; facing the south pole east
// is to the left.
double EastOfPole(const PlotPoint& axis, bool southernSite) {
    return southernSite ? -axis.x : axis.x;
}

}  // namespace

void ErrorUnits(double tError, QString& strError, QString& strUnit) {
    strUnit = kErrorUnit;
    strError = QString::fromStdString(ErrorValueText(tError));
}

void frmMain::PlotPolar(double ErrorMagnitude, double ErrorAngle) {
    const double M = ErrorMagnitude * 60;  // arc-minutes
    const double theta = ErrorAngle;

    // Plot scale, and the pole the plot faces.
    const PolarPlotScale scale = PolarPlotScaleFor(M);
    const Site site = ReadSite();

    // The window, the empty target and the error.
    frmPolarPlot& plot = ShowPlotWindow();
    DrawTarget(*plot.picPolarPlot, scale.rings, Fmt(scale.unitStep * scale.rings, "0"), kErrorUnit,
               site.south());
    plot.txtErrorAngle->SetText(Fmt(theta, "0.00"));
    QString text, unit;
    ErrorUnits(M, text, unit);
    plot.txtErrorMagnitude->SetText(text);
    plot.lblDec_Error->SetCaption(" from pole");
    plot.lblDec_Unit->SetCaption(unit);

    // The axis's place, marked in the night colour or red.
    const PlotPoint axis = AxisPositionOnPlot(M, theta, site.south());
    DrawMarker(plot, scale, axis, ActiveColor());
    plot.txtErrorAngle->SetText(Fmt(theta, "0.00"));
    plot.txtPositionEastWest->SetText(Fmt(EastOfPole(axis, site.south()), "0.00"));
    plot.txtPositionUpDown->SetText(Fmt(axis.y, "0.00"));

    // The elevation and azimuth corrections at the site; without a latitude there are none
    // to give (the site's reading has said so in the log).
    if (!site.known) {
        plot.txtAltitudeError->SetText("");
        plot.txtAzimuthError->SetText("");
        return;
    }
    const AxisAltAzError e = AxisErrorAtSite(ErrorMagnitude, theta, site.latitudeDeg);
    ErrorUnits(e.altitudeErrorDeg * 60, text, unit);
    plot.txtAltitudeError->SetText(text);
    plot.lblElevation_Error->SetCaption(" Up from pole");
    plot.lblElevation_Unit->SetCaption(unit);
    brindlecourt::AddToLog("Elevation error: " + text + " " + unit);
    ErrorUnits(e.azimuthErrorDeg * 60, text, unit);
    plot.txtAzimuthError->SetText(text);
    plot.lblAzimuth_Error->SetCaption(" Right of pole");
    plot.lblAzimuth_Unit->SetCaption(unit);
    brindlecourt::AddToLog("Azimuth error: " + text + " " + unit);
}

void frmMain::PlotPolarInDegrees(double magnitudeDeg, double angleDeg, bool fixedFormats) {
    const PolarPlotScale scale = DegreePlotScaleFor(magnitudeDeg);
    const Site site = ReadSite();

    frmPolarPlot& plot = ShowPlotWindow();
    DrawTarget(*plot.picPolarPlot, scale.rings, Fmt(scale.rings, "0"),
               scale.rings == 1 ? "degree" : "degrees", site.south());
    plot.txtErrorAngle->SetText(Fmt(angleDeg, "0.00"));
    // A degree value in a box: fixed, or through ErrorUnits (which names it arc-minutes).
    auto write = [fixedFormats](vb::VbTextBox* box, vb::VbLabel* unitLabel, double value) {
        if (fixedFormats) {
            box->SetText(Fmt(value, "0.0000"));
            return;
        }
        QString text, unit;
        ErrorUnits(value, text, unit);
        box->SetText(text);
        unitLabel->SetCaption(unit);
    };
    write(plot.txtErrorMagnitude, plot.lblDec_Unit, magnitudeDeg);
    plot.lblDec_Error->SetCaption(" from pole");

    const PlotPoint axis = AxisPositionOnPlot(magnitudeDeg, angleDeg, site.south());
    DrawMarker(plot, scale, axis, kGreen);
    plot.txtPositionEastWest->SetText(Fmt(EastOfPole(axis, site.south()), "0.00"));
    plot.txtPositionUpDown->SetText(Fmt(axis.y, "0.00"));

    if (!site.known) return;
    const AxisAltAzError e = AxisErrorAtSite(magnitudeDeg, angleDeg, site.latitudeDeg);
    write(plot.txtAltitudeError, plot.lblElevation_Unit, e.altitudeErrorDeg);
    plot.lblElevation_Error->SetCaption(" Up from pole");
    write(plot.txtAzimuthError, plot.lblAzimuth_Unit, e.azimuthErrorDeg);
    plot.lblAzimuth_Error->SetCaption(" Right of pole");
}

void frmMain::PlotPolar_org1(double& ErrorMagnitude, double& ErrorAngle) {
    PlotPolarInDegrees(ErrorMagnitude, ErrorAngle, false);
}

void frmMain::PlotPolar_OrgLW(double& ErrorMagnitude, double& ErrorAngle) {
    PlotPolarInDegrees(ErrorMagnitude, ErrorAngle, true);
}

void frmMain::PlotError(std::span<const double> ErrorRA, std::span<const double> DecError) {
    picErrorPlot->Cls();
    const ErrorPlot p = ErrorPlotOf(ErrorRA, DecError);
    txtRARange->SetText(Fmt(p.raRangeDeg, "0.0000"));
    txtDecError->SetText(Fmt(p.decSpreadDeg, "0.0000"));
    picErrorPlot->Cls();
    if (!p.drawn) return;

    // RA across, Dec error up; the line halfway between the extremes, then the plates.
    picErrorPlot->Scale(p.left, p.top, p.right, p.bottom);
    picErrorPlot->SetForeColor(0);
    picErrorPlot->Line(p.left, p.lineY, p.right, p.lineY);
    picErrorPlot->SetFillColor(0);
    for (size_t i = 0; i < p.raHours.size(); ++i)
        picErrorPlot->Circle(static_cast<float>(p.raHours[i]), static_cast<float>(DecError[i]),
                             p.pointRadius);
}

void frmMain::cmdPolarPlot_Click() {
    vb::Form<frmPolarPlot>().Show();
}

}  // namespace brindlecourt
