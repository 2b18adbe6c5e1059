/*
 * Implements the options window, the yes-or-no prompt on the shared frmUserInput window, and the
 * plate-coordinates window. One table pairs each option check box with its setting, so load and
 * unload walk the same entries. GetUserInput loads the prompt window, fills it and shows it
 * modally; InstallUserInputHandlers gives that window its saved place and its key filter. The
 * coordinates window rechecks both fields on every edit and hides rather than unloads, so its
 * caller reads m_bResult, m_dRA, m_dDec and m_bSave afterwards.
 */
#include "polaralign/SmallDialogs.h"

#include "common/frmUserInput.h"
#include "common/modUtility.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbMath.h"
#include "polaralign/Registry.h"
#include "polaralign/Utilities.h"
#include "polaralign/core/Sexagesimal.h"

namespace brindlecourt {

namespace {
// ASCII codes of the two keys the prompt filter treats specially.
constexpr int kKeyBackspace = 8, kKeyEnter = 13;

// A pointer to the form's check-box member plus its key; (this->*box) reaches that box on the
// current form.
struct OptionBox {
    vb::VbCheckBox* frmOptions::*box;
    SettingKey key;
};
// Adding an option needs only a member, its box in the constructor and a row here; load and unload
// then handle it.
const OptionBox kOptionBoxes[] = {
    {&frmOptions::chkImagingSWVersionCheck, keys::ImagingSWVersionCheck},
    {&frmOptions::chkGreenColors, keys::GreenColors},
    {&frmOptions::chkEnableRestoreImagingSW, keys::EnableRestoreImagingSW},
};

}  // namespace

// ---- Options ----

frmOptions::frmOptions() : vb::VbForm("frmOptions") {
    // Sizes and places here are in twips, converted by MoveTwips.
    vb::MoveTwips(this, 0, 0, 3600, 1500);
    chkImagingSWVersionCheck =
        new vb::VbCheckBox(this, "chkImagingSWVersionCheck", "Version check");
    chkImagingSWVersionCheck->setToolTip("Enable Imaging SW Version Check");
    chkGreenColors = new vb::VbCheckBox(this, "chkGreenColors", "Night vision colors");
    chkGreenColors->setToolTip("Green colors for red night vision");
    chkEnableRestoreImagingSW =
        new vb::VbCheckBox(this, "chkEnableRestoreImagingSW", "Restore imaging software size");
    chkEnableRestoreImagingSW->setToolTip(
        "Enable auto restore imaging software size while taking images");
    vb::MoveTwips(chkImagingSWVersionCheck, 240, 180, 3200, 300);
    vb::MoveTwips(chkGreenColors, 240, 540, 3200, 300);
    vb::MoveTwips(chkEnableRestoreImagingSW, 240, 900, 3200, 300);
}

void frmOptions::InitializeComponent() {
    setWindowTitle("Options");
}

void frmOptions::Form_Load() {
    SetFormOnTop(*this);
    for (const OptionBox& o : kOptionBoxes) {
        double v = 0;
        // A stored value that is not a number falls back to the key's default, so "on" for
        // GreenColors reads as 0 and leaves the box unchecked; any nonzero number checks it.
        if (!ReadStoredNumber(GetRegSetting(o.key).trimmed(), v))
            ReadStoredNumber(o.key.defaultValue, v);
        (this->*o.box)->SetValue(vb::CLng(v) != 0 ? vb::vbChecked : vb::vbUnchecked);
    }
}

void frmOptions::Form_Unload(int& cancel) {
    (void)cancel;
    // Closing cannot be refused here, and each box's value is written as number text whether or
    // not it changed.
    for (const OptionBox& o : kOptionBoxes)
        SaveRegSetting(o.key, QString::number((this->*o.box)->Value()));
}

// ---- The question window ----

bool GetUserInput(const QString& title, const QString& prompt) {
    // The flag is reset first, so closing the window without OK returns false.
    boolUserInputOK = false;
    auto& window = vb::Form<frmUserInput>();
    window.Load();  // its design values first, then the question
    window.setWindowTitle(title);
    window.lblUserInput->SetCaption(prompt);
    // The text box is hidden because the question needs only OK or not.
    window.txtUserInput->SetVisible(false);
    SetFormOnTop(window);
    // Show(true) blocks until the window closes, so the flag read next holds the user's answer.
    window.Show(true);
    return boolUserInputOK;
}

void UserInputKeyPress(const QString& tag, int& keyAscii, bool& pressOK) {
    pressOK = false;
    // Backspace passes unchanged in both modes and does not press OK.
    if (keyAscii == kKeyBackspace) return;
    if (keyAscii == kKeyEnter) {
        // Enter is swallowed (set to 0) so the box gets no character, and it is reported as OK.
        keyAscii = 0;
        pressOK = true;
        return;
    }
    double t = 0;
    // A tag that reads as the number 0 ("0", " 0 " or "0.0") turns on digits-only filtering; any
    // other tag allows free text.
    const bool numbersOnly = ReadStoredNumber(tag.trimmed(), t) && t == 0;
    if (!numbersOnly) return;  // free text
    // Uses the first character of the locale separator, or "." when none is set; with "," both "."
    // and "," pass.
    const QChar separator = strDecimalSeparator.isEmpty() ? QChar('.') : strDecimalSeparator.at(0);
    if (keyAscii == '+' || keyAscii == '-' || keyAscii == '.' || keyAscii == separator.unicode())
        return;
    // Setting the key to 0 drops it: with tag "0", "a" is dropped and "7" passes.
    if (keyAscii < '0' || keyAscii > '9') keyAscii = 0;
}

void InstallUserInputHandlers() {
    frmUserInput::loadHandler = [](frmUserInput& window) {
        // Stored places go through KeepFormOnScreen before use, so a place saved on a larger
        // screen cannot leave the window out of reach.
        int32_t top = StoredWindowPlace(keys::frmUserInputTop);
        int32_t left = StoredWindowPlace(keys::frmUserInputLeft);
        KeepFormOnScreen(window, top, left);
    };
    frmUserInput::unloadHandler = [](frmUserInput& window) {
        // Top and Left are rounded half to even to whole twips before storing (1234.5 becomes
        // 1234).
        SaveMainSetting(keys::frmUserInputTop.name, vb::RoundHalfEven(window.Top()));
        SaveMainSetting(keys::frmUserInputLeft.name, vb::RoundHalfEven(window.Left()));
    };
    frmUserInput::keyFilter = UserInputKeyPress;
}

// ---- Plate coordinates ----

frmCoord::frmCoord() : vb::VbForm("frmCoord") {
    vb::MoveTwips(this, 0, 0, 4800, 2400);
    setWindowTitle("Enter Plate Coordinates");
    lblPrompt = new vb::VbLabel(this, "lblPrompt",
                                "The plate does not have target coordinates in the FITS header. "
                                "Enter the  approximate center point coordinates of this plate "
                                "below:");
    lblPrompt->setWordWrap(true);
    vb::MoveTwips(lblPrompt, 120, 120, 4560, 660);
    auto* lblRA = new vb::VbLabel(this, "lblRA", "RA:");
    vb::MoveTwips(lblRA, 120, 930, 600, 285);
    txtRA = new vb::VbTextBox(this, "txtRA");
    vb::MoveTwips(txtRA, 720, 900, 1800, 315);
    auto* lblHrs = new vb::VbLabel(this, "lblHrs", "hrs.");
    vb::MoveTwips(lblHrs, 2580, 930, 600, 285);
    auto* lblDec = new vb::VbLabel(this, "lblDec", "Dec:");
    vb::MoveTwips(lblDec, 120, 1320, 600, 285);
    txtDec = new vb::VbTextBox(this, "txtDec");
    vb::MoveTwips(txtDec, 720, 1290, 1800, 315);
    auto* lblDeg = new vb::VbLabel(this, "lblDeg", "deg.");
    vb::MoveTwips(lblDeg, 2580, 1320, 600, 285);
    chkSave = new vb::VbCheckBox(this, "chkSave", "Save in FITS header");
    vb::MoveTwips(chkSave, 3120, 1080, 1600, 315);
    cmdOK = new vb::VbCommandButton(this, "cmdOK", "&OK");
    cmdSkip = new vb::VbCommandButton(this, "cmdSkip", "&Skip");
    cmdCancel = new vb::VbCommandButton(this, "cmdCancel", "&S&top");
    vb::MoveTwips(cmdOK, 600, 1800, 1000, 375);
    vb::MoveTwips(cmdSkip, 1900, 1800, 1000, 375);
    vb::MoveTwips(cmdCancel, 3200, 1800, 1000, 375);

    // Every edit rechecks both fields, so OK always follows the current text.
    txtRA->OnChange([this] { Validate(); });
    txtDec->OnChange([this] { Validate(); });
    cmdOK->OnClick([this] { Finish(0); });
    cmdSkip->OnClick([this] { Finish(1); });
    cmdCancel->OnClick([this] { Finish(2); });
}

void frmCoord::Form_Load() {
    txtRA->SetText("");
    txtDec->SetText("");
    // The save choice starts on at each load; Validate then disables OK because both fields are
    // empty.
    m_bSave = true;
    Validate();
}

void frmCoord::Validate() {
    cmdOK->SetEnabled(false);
    if (txtRA->Text().isEmpty() || txtDec->Text().isEmpty()) return;
    // A text that is no position leaves OK disabled.
    const std::optional<double> ra = ParseSexagesimal(txtRA->Text().toStdString());
    const std::optional<double> dec = ParseNumbers(txtDec->Text().toStdString());
    // RA is read as sexagesimal and Dec as plain numbers; the last good pair stays in m_dRA and
    // m_dDec.
    if (!ra || !dec) return;
    m_dRA = *ra;
    m_dDec = *dec;
    cmdOK->SetEnabled(true);
    // The save choice is read from the box only here, when both fields parse.
    m_bSave = chkSave->Value() == vb::vbChecked;
}

void frmCoord::Finish(int result) {
    // Finish keeps the result, clears the fields and checks the box again so the next showing
    // starts fresh; Hide keeps the object alive for the caller to read.
    m_bResult = result;
    txtRA->SetText("");
    txtDec->SetText("");
    chkSave->SetValue(vb::vbChecked);
    Hide();
}

}  // namespace brindlecourt
