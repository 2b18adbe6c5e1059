/*
 * Computes the camera's plate scale from two pixel sizes and a focal length typed in by the user.
 * The three entries are checked on Enter and on leaving through Positive. cmdCalculate_Click
 * checks them again, converts a focal length given in inches to millimetres, and fills the two
 * read-only result boxes through PlateScaleArcsecPerPixel. It then copies the results to
 * same-named boxes in frmAcquireStarSetup when they are found, and stores all five values in the
 * profile. InitializeComponent fills the units list with "in" and "mm", and Form_Load selects
 * "mm".
 */
#include "app/frmSetPixelScale.h"

#include <cmath>

#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/SysInfo.h"

namespace {
constexpr double kMmPerInch = 25.4;
// Arc seconds per radian as the program has it, over 1000 (micrometres per millimetre).
constexpr double kPlateScaleFactor = 206;
constexpr int kDecimals = 3;
// The character code of Enter as it arrives in keyAscii.
constexpr int kEnterKey = 13;
constexpr double kRow = 315, kStep = 400, kMargin = 120;

double Rounded(double value) {
    // Scales by 1000, rounds half to even and scales back: a scaled value of exactly 1854.5
    // becomes 1854, giving 1.854.
    const double scale = std::pow(10.0, kDecimals);
    return vb::RoundHalfEven(value * scale) / scale;
}

QString Text(double value) {
    return QString::fromStdString(vb::NumberText(value));
}

// A box's number when it is one and above 0.
std::optional<double> Positive(const vb::VbTextBox* box) {
    // Only the first character of the locale separator is used; an empty one falls back to '.'.
    const char separator =
        strDecimalSeparator.isEmpty() ? '.' : strDecimalSeparator.at(0).toLatin1();
    const std::string t = box->Text().toStdString();
    if (!vb::IsNumericText(t, separator)) return std::nullopt;
    const double v = vb::CDblText(t, separator);
    // Zero and negative values fail just like non-numbers, so callers see a single kind of
    // failure.
    if (v > 0) return v;
    return std::nullopt;
}
}  // namespace

double PlateScaleArcsecPerPixel(double pixelMicrometres, double focalLengthMm) {
    // E.g. a 9 µm pixel at 1000 mm gives 9 / 1000 × 206 = 1.854.
    return Rounded(pixelMicrometres / focalLengthMm * kPlateScaleFactor);
}

frmSetPixelScale::frmSetPixelScale() : vb::VbForm("frmSetPixelScale") {
    auto label = [this](const char* name, const char* caption, double left, double top,
                        double width) {
        vb::MoveTwips(new vb::VbLabel(this, name, caption), left, top, width, kRow);
    };
    auto box = [this](const char* name, double left, double top) {
        auto* b = new vb::VbTextBox(this, name);
        // Every box is 900 twips wide and one row high.
        vb::MoveTwips(b, left, top, 900, kRow);
        return b;
    };
    label("lblFL", "Telescope Focal Length", kMargin, kMargin, 2400);
    txtFL = box("txtFL", 2600, kMargin);
    cmbUnits = new vb::VbComboBox(this, "cmbUnits");
    vb::MoveTwips(cmbUnits, 3600, kMargin, 800, kRow);
    label("lblPixelSize", "Pixel size (u)", kMargin, kMargin + kStep, 2000);
    label("lblScale", "Unbinned scale", 3600, kMargin + kStep, 1600);
    label("lblX", "X ", 2300, kMargin + 2 * kStep, 300);
    label("lblY", "Y ", 2300, kMargin + 3 * kStep, 300);
    txtPixelSizeX = box("txtPixelSizeX", 2600, kMargin + 2 * kStep);
    txtPixelSizeY = box("txtPixelSizeY", 2600, kMargin + 3 * kStep);
    txtPlateScaleHoriz = box("txtPlateScaleHoriz", 3600, kMargin + 2 * kStep);
    txtPlateScaleVert = box("txtPlateScaleVert", 3600, kMargin + 3 * kStep);
    txtPlateScaleHoriz->setReadOnly(true);
    txtPlateScaleVert->setReadOnly(true);
    cmdCalculate = new vb::VbCommandButton(this, "cmdCalculate", "Calculate");
    vb::MoveTwips(cmdCalculate, 2600, kMargin + 4 * kStep + 60, 1200, 400);
    // Width 5400, height 120 + 2000 + 300 = 2420 twips.
    vb::MoveTwips(this, 0, 0, 5400, kMargin + 5 * kStep + 300);
    mnuExit = new vb::VbMenu(this, "mnuExit", "Exit");  // the menu bar adds to the height
    mnuExit->OnClick([this] { mnuExit_Click(); });
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    cmdCalculate->OnClick([this] { cmdCalculate_Click(); });
    // Both key handlers set every key code to zero, so typing does not change the units.
    cmbUnits->OnKeyDown([](int& key) { key = 0; });
    cmbUnits->OnKeyPress([](int& key) { key = 0; });
    for (vb::VbTextBox* b : {txtFL, txtPixelSizeX, txtPixelSizeY}) {
        // Each lambda captures its own box, so one pair of handlers serves all three entries.
        b->OnKeyPress([this, b](int& key) { Entry_KeyPress(b, key); });
        b->OnLostFocus([this, b] { Entry_LostFocus(b); });
    }
}

void frmSetPixelScale::InitializeComponent() {
    setWindowTitle("Set Pixel Scale");
    cmbUnits->Clear();
    cmbUnits->AddItem("in");
    cmbUnits->AddItem("mm");
}

void frmSetPixelScale::Form_Load() {
    const win::WorkArea area = win::WorkAreaTwips();
    // Centres the window in the work area at its constructed size.
    Move(area.left + (area.width - Width()) / 2, area.top + (area.height - Height()) / 2);
    ProgramServices& s = Services();
    // The default plate-scale text is 1 formatted with one decimal.
    const QString oneDecimal = QString::fromStdString(vb::Format(1, "0.0"));
    txtPlateScaleHoriz->SetText(s.GetProfileValue("AcquirePlateScaleHoriz", oneDecimal));
    txtPlateScaleVert->SetText(s.GetProfileValue("AcquirePlateScaleVert", oneDecimal));
    txtPixelSizeX->SetText(s.GetProfileValue("CameraPixelXSize", "9"));
    txtPixelSizeY->SetText(s.GetProfileValue("CameraPixelYSize", "9"));
    const std::string fl = s.GetProfileValue("TelescopeFL", "1000").toStdString();
    // A numeric stored focal length is shown rounded to 3 decimals; anything else leaves the box
    // empty, which the Calculate check then refuses.
    txtFL->SetText(vb::IsNumericText(fl) ? Text(Rounded(vb::CDblText(fl))) : "");
    // The units always show mm on load, because cmdCalculate_Click converts and saves the focal
    // length in millimetres.
    cmbUnits->SetText("mm");
}

void frmSetPixelScale::cmdCalculate_Click() {
    // A box that holds no number above 0 stops the calculation: nothing is stored.
    const std::optional<double> x = Positive(txtPixelSizeX), y = Positive(txtPixelSizeY);
    std::optional<double> fl = Positive(txtFL);
    if (!x || !y || !fl) return;
    // E.g. 40 in becomes 1016 mm; the box and the units switch to mm, so a second click does not
    // convert again.
    if (cmbUnits->Text() == "in") {
        fl = Rounded(*fl * kMmPerInch);
        txtFL->SetText(Text(*fl));
        cmbUnits->SetText("mm");
    }
    txtPlateScaleHoriz->SetText(Text(PlateScaleArcsecPerPixel(*x, *fl)));
    txtPlateScaleVert->SetText(Text(PlateScaleArcsecPerPixel(*y, *fl)));
    // The AcquireStar settings window's boxes of the same names.
    vb::VbForm* setup = vb::Forms::Find("frmAcquireStarSetup");
    // Each box is written only when it is found; otherwise only the profile is updated.
    if (auto* h = vb::FindControl<vb::VbTextBox>(setup, "txtPlateScaleHoriz"))
        h->SetText(txtPlateScaleHoriz->Text());
    if (auto* v = vb::FindControl<vb::VbTextBox>(setup, "txtPlateScaleVert"))
        v->SetText(txtPlateScaleVert->Text());
    ProgramServices& s = Services();
    // The stored texts are exactly what the boxes now show, so the focal length is saved in
    // millimetres.
    s.SaveProfileValue("AcquirePlateScaleHoriz", txtPlateScaleHoriz->Text());
    s.SaveProfileValue("AcquirePlateScaleVert", txtPlateScaleVert->Text());
    s.SaveProfileValue("CameraPixelXSize", txtPixelSizeX->Text());
    s.SaveProfileValue("CameraPixelYSize", txtPixelSizeY->Text());
    s.SaveProfileValue("TelescopeFL", txtFL->Text());
}

void frmSetPixelScale::mnuExit_Click() {
    Unload();
}

void frmSetPixelScale::Entry_KeyPress(vb::VbTextBox* box, int& keyAscii) {
    KeyPressDecimal(keyAscii);
    // KeyPressDecimal may change keyAscii first; every other key returns here, and only an Enter
    // on a failing value reaches the message.
    if (keyAscii != kEnterKey || Positive(box)) return;
    // Focus is put back before the message box opens, so the bad entry still has focus after it
    // closes.
    box->setFocus();
    vb::MsgBox(box == txtFL ? "FL must be > 0" : "Value must be > 0", vb::vbExclamation);
}

void frmSetPixelScale::Entry_LostFocus(vb::VbTextBox* box) {
    // Unlike the Enter check, leaving uses one message for all three boxes, including the focal
    // length.
    if (Positive(box)) return;
    box->setFocus();
    vb::MsgBox("Value must be > 0", vb::vbExclamation);
}
