/*
 * Keeps the pixel-scale window's boxes in step for both image rows. The constructor builds the
 * controls and wires every edit to Mark, which only records that something changed and which
 * control it was; the inputs also store their text in the registry. UpdatePixelScale, run by the
 * main window's timer, reads strLastChanged and hands the work to one handler per kind of edit.
 * Each handler recomputes the other boxes of one or both rows from scale = pixel size / focal
 * length in mm × 206 and image scale = unbinned scale × binning. Publish then copies the new image
 * scale and the mean of both rows to frmMain.
 */
#include "polaralign/frmSetPixelScale.h"

#include "common/modUtility.h"
#include "platform/vb/Colors.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "polaralign/Registry.h"
#include "polaralign/Utilities.h"
#include "polaralign/frmMain.h"

namespace brindlecourt {

// One image axis: its boxes here and its solver box on the main window.
struct frmSetPixelScale::Axis {
    vb::VbTextBox* pixelSize;
    vb::VbTextBox* imageScale;
    vb::VbTextBox* unbinnedScale;
    // A pointer to a member of frmMain, not a box: Publish applies it to the main window that
    // vb::Form returns, so one Axis serves either row.
    vb::VbTextBox* frmMain::*solverScale;
};

namespace {
// Keys that the binning box's key filter lets through, besides the digits 1 to 3.
constexpr int kKeyBackspace = 8, kKeyEnter = 13;

// A box is blank when empty or a lone decimal point.
bool Blank(const QString& text) {
    // Both separators count, so a box holding only the start of a decimal number is treated as
    // empty rather than making Num raise Type mismatch.
    return text.isEmpty() || text == "." || text == ",";
}

// The number in a box; a text that is not a number stops the update (Type mismatch).
double Num(const QString& text) {
    double v = 0;
    // The error is caught in UpdatePixelScale, so boxes already written before it keep their new
    // values.
    if (!ReadStoredNumber(text, v)) vb::RaiseRuntimeError(vb::kErrTypeMismatch);
    return v;
}

// Three decimals, halves to even, in the general number format.
QString R(double x) {
    // Example: 1.82480 × 1000 = 1824.80, rounded to 1825, gives "1.825"; an exact half goes to the
    // even thousandth.
    return QString::fromStdString(vb::NumberText(vb::RoundHalfEven(x * 1000) / 1000));
}
}  // namespace

frmSetPixelScale::frmSetPixelScale() : vb::VbForm("frmSetPixelScale") {
    mnuExit = new vb::VbMenu(this, "mnuExit", "Exit");
    vb::MoveTwips(this, 0, 0, 7560, 2400);

    // Headings over the columns: focal length, pixel sizes, unbinned scales, image scales.
    auto heading = [this](const char* name, const QString& text, double left, double top,
                          double width) {
        auto* label = new vb::VbLabel(this, name, text);
        label->setWordWrap(true);
        vb::MoveTwips(label, left, top, width, 700);
    };
    heading("lblCamBin", "Camera binning ", 120, 120, 1500);
    heading("lblFL", "Telescope Focal Length", 120, 900, 2000);
    heading("lblPixelSize", "Unbinned pixel size (um)", 2400, 420, 1500);
    heading("lblUnbinnedScale", "Unbinned CCD Scale arcsec/ pixel", 4080, 420, 1600);
    heading("lblImageScale", "Image Scale arcsec/ pixel", 5820, 420, 1500);
    auto* lblX = new vb::VbLabel(this, "lblX", "X ");
    auto* lblY = new vb::VbLabel(this, "lblY", "Y ");
    vb::MoveTwips(lblX, 2160, 1170, 240, 285);
    vb::MoveTwips(lblY, 2160, 1590, 240, 285);

    cmbCamBin = new vb::VbComboBox(this, "cmbCamBin");
    cmbCamBin->setToolTip("Camera binning");
    vb::MoveTwips(cmbCamBin, 1560, 90, 600, 315);
    txtFL = new vb::VbTextBox(this, "txtFL");
    vb::MoveTwips(txtFL, 120, 1380, 1000, 315);
    cmbUnits = new vb::VbComboBox(this, "cmbUnits");
    vb::MoveTwips(cmbUnits, 1200, 1380, 720, 315);
    txtPixelSizeX = new vb::VbTextBox(this, "txtPixelSizeX");
    txtPixelSizeY = new vb::VbTextBox(this, "txtPixelSizeY");
    txtUnbinnedCCDScaleHoriz = new vb::VbTextBox(this, "txtUnbinnedCCDScaleHoriz");
    txtUnbinnedCCDScaleVert = new vb::VbTextBox(this, "txtUnbinnedCCDScaleVert");
    txtPlateScaleHoriz = new vb::VbTextBox(this, "txtPlateScaleHoriz");
    txtPlateScaleVert = new vb::VbTextBox(this, "txtPlateScaleVert");
    const double rowX = 1140, rowY = 1560;
    vb::MoveTwips(txtPixelSizeX, 2400, rowX, 1200, 315);
    vb::MoveTwips(txtPixelSizeY, 2400, rowY, 1200, 315);
    vb::MoveTwips(txtUnbinnedCCDScaleHoriz, 4080, rowX, 1200, 315);
    vb::MoveTwips(txtUnbinnedCCDScaleVert, 4080, rowY, 1200, 315);
    vb::MoveTwips(txtPlateScaleHoriz, 5820, rowX, 1200, 315);
    vb::MoveTwips(txtPlateScaleVert, 5820, rowY, 1200, 315);
    cmdCalculate = new vb::VbCommandButton(this, "cmdCalculate", "Calculate");
    cmdCalculate->hide();
    FitMenuBar();

    // Tab runs through the inputs and image scales first, then units and binning, then the
    // unbinned scales.
    QWidget::setTabOrder(txtFL, txtPixelSizeX);
    QWidget::setTabOrder(txtPixelSizeX, txtPixelSizeY);
    QWidget::setTabOrder(txtPixelSizeY, txtPlateScaleHoriz);
    QWidget::setTabOrder(txtPlateScaleHoriz, txtPlateScaleVert);
    QWidget::setTabOrder(txtPlateScaleVert, cmbUnits);
    QWidget::setTabOrder(cmbUnits, cmbCamBin);
    QWidget::setTabOrder(cmbCamBin, txtUnbinnedCCDScaleHoriz);
    QWidget::setTabOrder(txtUnbinnedCCDScaleHoriz, txtUnbinnedCCDScaleVert);

    // Inputs mark the window and store themselves; the image scales only mark it.
    MarkAndStore(txtFL, keys::TelescopeFL.name);
    MarkAndStore(txtPixelSizeX, keys::CameraPixelXSize.name);
    MarkAndStore(txtPixelSizeY, keys::CameraPixelYSize.name);
    MarkAndStore(txtUnbinnedCCDScaleHoriz, keys::UnbinnedCCDScaleH.name);
    MarkAndStore(txtUnbinnedCCDScaleVert, keys::UnbinnedCCDScaleV.name);
    for (vb::VbTextBox* box : {txtPlateScaleHoriz, txtPlateScaleVert}) {
        box->OnChange([this, box] { Mark(box->objectName()); });
        box->OnKeyPress(KeyPressDecimal);
    }
    auto unitsChanged = [this] {
        Mark("cmbUnits");
        SaveRegSetting(keys::FocalLengthUnits, cmbUnits->Text());
    };
    cmbUnits->OnChange(unitsChanged);
    cmbUnits->OnClick(unitsChanged);
    // Every key is cancelled, so typing cannot change the units; they change only by picking from
    // the list.
    cmbUnits->OnKeyDown([](int& key) { key = 0; });
    cmbUnits->OnKeyPress([](int& key) { key = 0; });
    cmbCamBin->OnClick([this] {
        Mark("cmbCamBin");
        SaveRegSetting(keys::CamBin, cmbCamBin->Text());
    });
    cmbCamBin->OnChange([this] {
        Mark("cmbCamBin");
        cmbCamBin->SetText(strBinning);  // typing keeps only the last accepted digit
        SaveRegSetting(keys::CamBin, cmbCamBin->Text());
    });
    // Only 1, 2 or 3 are taken as typed binning and remembered in strBinning; Backspace and Enter
    // pass, and every other key is cancelled. The list also offers 4, which can only be picked.
    cmbCamBin->OnKeyPress([this](int& key) {
        Mark("cmbCamBin");
        if (key == '1' || key == '2' || key == '3') {
            strBinning = QString(QChar(key));
            return;
        }
        if (key != kKeyBackspace && key != kKeyEnter) key = 0;
    });
    cmdCalculate->OnClick([this] { cmdCalculate_Click(); });
    mnuExit->OnClick([this] { Unload(); });
}

frmSetPixelScale::Axis frmSetPixelScale::AxisX() const {
    // The X row pairs with the horizontal scales and frmMain's txtSolveScaleH; AxisY does the same
    // with the vertical ones.
    return {txtPixelSizeX, txtPlateScaleHoriz, txtUnbinnedCCDScaleHoriz, &frmMain::txtSolveScaleH};
}

frmSetPixelScale::Axis frmSetPixelScale::AxisY() const {
    return {txtPixelSizeY, txtPlateScaleVert, txtUnbinnedCCDScaleVert, &frmMain::txtSolveScaleV};
}

// The key pointer is kept in the handler and used on every change, so it must stay valid for as
// long as the box can change.
void frmSetPixelScale::MarkAndStore(vb::VbTextBox* box, const char* key) {
    box->OnChange([this, box, key] {
        Mark(box->objectName());
        SaveRegSetting(kSectionSolve, key, box->Text());
    });
    box->OnKeyPress(KeyPressDecimal);
}

// Only the last call before UpdatePixelScale decides which handler runs, so after two quick edits
// in different boxes only the second is worked out.
void frmSetPixelScale::Mark(const QString& name) {
    boolValueChanged = true;
    strLastChanged = name;
}

void frmSetPixelScale::InitializeComponent() {
    setWindowTitle("Pixel Scale Calculator");
    cmbUnits->Clear();
    cmbUnits->AddItem("in");
    cmbUnits->AddItem("mm");
    // The binning items are added in Form_Load instead.
    cmbCamBin->Clear();
}

void frmSetPixelScale::Form_Load() {
    for (const char* b : {"1", "2", "3", "4"}) cmbCamBin->AddItem(b);
    strBinning = GetRegSetting(keys::CamBin);
    cmbCamBin->SetText(strBinning);
    cmbUnits->SetText(GetRegSetting(keys::FocalLengthUnits));
    txtUnbinnedCCDScaleHoriz->SetText(GetRegSetting(keys::UnbinnedCCDScaleH));
    txtUnbinnedCCDScaleVert->SetText(GetRegSetting(keys::UnbinnedCCDScaleV));
    txtPlateScaleHoriz->SetText(GetRegSetting(keys::ScaleH));
    txtPlateScaleVert->SetText(GetRegSetting(keys::ScaleV));
    txtPixelSizeX->SetText(GetRegSetting(keys::CameraPixelXSize));
    txtPixelSizeY->SetText(GetRegSetting(keys::CameraPixelYSize));
    txtFL->SetText(GetRegSetting(keys::TelescopeFL));
    // The first tick works both axes out from the pixel sizes and the focal length.
    boolValueChanged = true;
    strLastChanged = "cmbUnits";
}

void frmSetPixelScale::UpdatePixelScale() {
    if (!boolValueChanged || updating_) return;
    updating_ = true;
    const Axis x = AxisX(), y = AxisY();
    try {
        // f turns the focal length into millimetres: 40 in becomes 40 × 25.4 = 1016 mm. Any units
        // text other than "in" counts as mm.
        const double f = cmbUnits->Text() == "in" ? kMillimetresPerInch : 1;
        const QString last = strLastChanged;
        if (last == "txtPixelSizeX")
            PixelSizeChanged(x, f);
        else if (last == "txtPixelSizeY")
            PixelSizeChanged(y, f);
        else if (last == "txtFL" || last == "cmbUnits")
            FocalLengthChanged(f);
        else if (last == "cmbCamBin")
            BinningChanged();
        else if (last == "txtPlateScaleHoriz")
            ImageScaleChanged(x, f);
        else if (last == "txtPlateScaleVert")
            ImageScaleChanged(y, f);
        else if (last == "txtUnbinnedCCDScaleHoriz")
            UnbinnedScaleChanged(x, f);
        else if (last == "txtUnbinnedCCDScaleVert")
            UnbinnedScaleChanged(y, f);
    } catch (const vb::VbError&) {
        // a text that is no number stops the update where it stands
    }
    // Last: the boxes written above marked the window again.
    boolValueChanged = false;
    updating_ = false;
}

void frmSetPixelScale::AxisFromPixelSize(const Axis& a, double f) {
    // Example with p = 9 µm, F = 1000 mm, binning 2: unbinned 9 / 1000 × 206 = 1.854, image 3.708
    // arcsec per pixel.
    const double p = Num(a.pixelSize->Text()), F = Num(txtFL->Text());
    const double b = Num(cmbCamBin->Text());
    a.imageScale->SetText(R(b * p / (F * f) * kScaleConstant));
    a.unbinnedScale->SetText(R(p / (F * f) * kScaleConstant));
    Publish(a);
}

void frmSetPixelScale::Publish(const Axis& a) {
    auto& main = vb::Form<frmMain>();
    (main.*a.solverScale)->SetText(a.imageScale->Text());
    const double mean = (Num(txtPlateScaleVert->Text()) + Num(txtPlateScaleHoriz->Text())) / 2;
    // Example: 3.708 and 3.6 give 3.654, written without rounding.
    main.txtTheSkyImageScale->SetText(QString::fromStdString(vb::NumberText(mean)));
}

void frmSetPixelScale::PixelSizeChanged(const Axis& a, double f) {
    // A pixel size needs a focal length: without one the typed size is wiped and the focal-length
    // box flashes for kFlashSeconds.
    if (Blank(txtFL->Text())) {
        a.pixelSize->SetText("");
        FlashFocalLength();
        return;
    }
    if (Blank(a.pixelSize->Text())) return;
    // Written as !(> 0), so zero, negatives and NaN all take this path.
    if (!(Num(txtFL->Text()) > 0)) {
        a.pixelSize->SetText("");
        FlashFocalLength();
        return;
    }
    // A zero or negative size is cleared rather than turned into zero or negative scales.
    if (Num(a.pixelSize->Text()) > 0)
        AxisFromPixelSize(a, f);
    else
        a.pixelSize->SetText("");
}

void frmSetPixelScale::FocalLengthChanged(double f) {
    const QString fl = txtFL->Text();
    // Pixel sizes are cleared and the box flashed only when there is something to clear, so
    // opening with everything empty stays quiet.
    if (fl.isEmpty()) {
        if (!txtPixelSizeX->Text().isEmpty() || !txtPixelSizeY->Text().isEmpty()) {
            txtPixelSizeX->SetText("");
            txtPixelSizeY->SetText("");
            FlashFocalLength();
        }
        return;
    }
    // A lone separator is a number still being typed; nothing changes until more follows.
    if (fl == "." || fl == ",") return;
    if (Num(fl) == 0) {
        txtPixelSizeX->SetText("");
        txtPixelSizeY->SetText("");
        FlashFocalLength();
        return;
    }
    // Both rows are redone because the focal length feeds both; a blank row is emptied and a
    // non-positive size is cleared.
    for (const Axis& a : {AxisX(), AxisY()}) {
        vb::VbTextBox* box = a.pixelSize;
        if (Blank(box->Text()))
            box->SetText("");
        else if (Num(box->Text()) > 0)
            AxisFromPixelSize(a, f);
        else
            box->SetText("");
    }
}

void frmSetPixelScale::BinningChanged() {
    // Pixel sizes do not depend on binning, so only the image scales follow: unbinned 1.854 ×
    // binning 3 gives 5.562. Rows with a blank unbinned scale are skipped.
    const double b = Num(cmbCamBin->Text());
    for (const Axis& a : {AxisX(), AxisY()}) {
        if (Blank(a.unbinnedScale->Text())) continue;
        a.imageScale->SetText(R(Num(a.unbinnedScale->Text()) * b));
        Publish(a);
    }
}

void frmSetPixelScale::ImageScaleChanged(const Axis& a, double f) {
    if (Blank(a.imageScale->Text())) return;
    const double S = Num(a.imageScale->Text());
    // A zero or negative scale changes nothing, leaving the other boxes as they were.
    if (!(S > 0)) return;
    const double b = Num(cmbCamBin->Text());
    // Working back: image 3.708 at binning 2 gives unbinned 1.854, and with 1000 mm the pixel size
    // is 3.708 × 1000 / (2 × 206) = 9 µm.
    a.unbinnedScale->SetText(R(S / b));
    Publish(a);
    // Without a focal length the scales are kept, but the pixel size, which needs it, is emptied.
    if (Blank(txtFL->Text())) {
        a.pixelSize->SetText("");
        return;
    }
    const double F = Num(txtFL->Text());
    a.pixelSize->SetText(F > 0 ? R(S * F * f / (b * kScaleConstant)) : QString());
}

void frmSetPixelScale::UnbinnedScaleChanged(const Axis& a, double f) {
    if (Blank(a.unbinnedScale->Text())) return;
    const double U = Num(a.unbinnedScale->Text());
    if (!(U > 0)) return;
    const double b = Num(cmbCamBin->Text());
    // Mirrors ImageScaleChanged from the unbinned side: 1.854 × 2 gives 3.708, and the pixel size
    // 1.854 × 1000 / 206 = 9 µm needs no binning.
    a.imageScale->SetText(R(U * b));
    Publish(a);
    if (Blank(txtFL->Text())) {
        a.pixelSize->SetText("");
        return;
    }
    const double F = Num(txtFL->Text());
    a.pixelSize->SetText(F > 0 ? R(U * F * f / kScaleConstant) : QString());
}

void frmSetPixelScale::FlashFocalLength() {
    // The box's own palette is saved and put back, so only the background changes during the
    // flash. Wait lets other events run meanwhile, which is why flashing_ is exposed.
    const QPalette kept = txtFL->palette();
    QPalette alert = kept;
    alert.setColor(QPalette::Base, vb::ToQColor(ActiveColor()));
    txtFL->setPalette(alert);
    flashing_ = true;
    Wait(kFlashSeconds);
    flashing_ = false;
    txtFL->setPalette(kept);
}

void frmSetPixelScale::cmdCalculate_Click() {
    // Nothing presses this button; kept as the window has it.
    double p = 0, q = 0, F = 0;
    // Needs three positive numbers; if any box is not one, everything stays unchanged.
    if (!ReadStoredNumber(txtPixelSizeX->Text(), p) ||
        !ReadStoredNumber(txtPixelSizeY->Text(), q) || !ReadStoredNumber(txtFL->Text(), F) ||
        !(p > 0 && q > 0 && F > 0))
        return;
    if (cmbUnits->Text() == "in") {
        // The inches are turned into millimetres in the box itself and read back, so the scales
        // use the rounded value shown: 40 in becomes 1016.
        txtFL->SetText(R(F * kMillimetresPerInch));
        F = Num(txtFL->Text());
        cmbUnits->SetText("mm");
    }
    const double b = Num(cmbCamBin->Text());
    // Only the image scales are written; the unbinned scales and the main window's boxes are left
    // as they are.
    txtPlateScaleHoriz->SetText(R(p * b / F * kScaleConstant));
    txtPlateScaleVert->SetText(R(q * b / F * kScaleConstant));
}

}  // namespace brindlecourt
