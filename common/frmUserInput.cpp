/*
 * Builds the shared prompt window and routes its key presses and button clicks. Each load puts the
 * controls back at their design place with empty text, tag and caption, and then runs the
 * program's loadHandler if one is set; unload runs unloadHandler. When keyFilter is set it handles
 * every key in the box; otherwise Enter presses OK and a tag that reads as 0 admits only signs,
 * digits and the decimal separator. OK and Cancel set boolUserInputOK, and both unload.
 */
#include "common/frmUserInput.h"

#include "common/modUtility.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

bool boolUserInputOK = false;

// Static, so one setting serves every object of the window.
std::function<void(frmUserInput&)> frmUserInput::loadHandler;
std::function<void(frmUserInput&)> frmUserInput::unloadHandler;
std::function<void(const QString&, int&, bool&)> frmUserInput::keyFilter;

namespace {
// Key codes as the key-press handler receives them.
constexpr int kKeyBackspace = 8;
constexpr int kKeyEnter = 13;
constexpr int kKeyDigit0 = '0';
constexpr int kKeyDigit9 = '9';

// Design, twips: the label across the top, the box under it, OK and Cancel side by side.
constexpr double kWidth = 4800, kHeight = 2055;
// The label and the box keep a 120-twip margin on both sides, so each is 4800 - 240 = 4560 twips
// wide.
constexpr double kMargin = 120, kLabelHeight = 615, kBoxTop = 840, kBoxHeight = 315;
constexpr double kButtonTop = 1320, kButtonWidth = 1095, kButtonHeight = 375;
// With 1095-twip buttons this leaves a 345-twip gap between OK and Cancel.
constexpr double kOKLeft = 1080, kCancelLeft = 2520;

// The key filter the tag selects: a tag that reads as 0 takes a number only.
bool NumbersOnly(const QString& tag) {
    // For example, a tag of "0" selects the number filter and "1" does not.
    const std::string t = tag.toStdString();
    const char separator = vb::FormatDecimalSeparator();
    // A tag that is no number is the caller's slip: the box then takes any text.
    return vb::IsNumericText(t, separator) && vb::CDblText(t, separator) == 0;
}

bool PassesNumberFilter(int key) {
    // Only the first character of the separator counts, and '.' is used when none is set.
    const QChar separator = strDecimalSeparator.isEmpty() ? QChar('.') : strDecimalSeparator.at(0);
    // With ',' as separator the keys '+', '-', ',' and '0'..'9' pass, and '.', letters and space
    // do not; where a sign or separator stands in the text is not checked.
    return key == '+' || key == '-' || key == separator.unicode() ||
           (key >= kKeyDigit0 && key <= kKeyDigit9);
}
}  // namespace

frmUserInput::frmUserInput() : vb::VbForm("frmUserInput") {
    lblUserInput = new vb::VbLabel(this, "lblUserInput");
    txtUserInput = new vb::VbTextBox(this, "txtUserInput");
    cmdOK = new vb::VbCommandButton(this, "cmdOK", "OK");
    cmdCancel = new vb::VbCommandButton(this, "cmdCancel", "Cancel");
    lblUserInput->setWordWrap(false);
    // Only the window's size is set here; its controls are placed at each load.
    vb::MoveTwips(this, 0, 0, kWidth, kHeight);

    cmdOK->OnClick([this] { cmdOK_Click(); });
    cmdCancel->OnClick([this] { cmdCancel_Click(); });
    // The key arrives by reference: txtUserInput_KeyPress writes 0 into it for a key it refuses.
    txtUserInput->OnKeyPress([this](int& key) { txtUserInput_KeyPress(key); });
}

void frmUserInput::InitializeComponent() {
    setWindowTitle(" ");
    // The prompt is not held above other windows.
    SetFormOnTop(*this, false);
    vb::MoveTwips(lblUserInput, kMargin, kMargin, kWidth - 2 * kMargin, kLabelHeight);
    vb::MoveTwips(txtUserInput, kMargin, kBoxTop, kWidth - 2 * kMargin, kBoxHeight);
    vb::MoveTwips(cmdOK, kOKLeft, kButtonTop, kButtonWidth, kButtonHeight);
    vb::MoveTwips(cmdCancel, kCancelLeft, kButtonTop, kButtonWidth, kButtonHeight);
    lblUserInput->SetAutoSize(false);
    lblUserInput->SetAlignment(vb::vbLeftJustify);
    lblUserInput->SetCaption("");
    txtUserInput->setText("");
    // With the tag cleared, the number filter is off until the caller sets a tag of "0" after the
    // load.
    txtUserInput->SetTag("");
    // Shown and enabled again, so a caller that hid or disabled the box for an instruction or
    // countdown does not leave it so for the next question.
    txtUserInput->SetVisible(true);
    txtUserInput->SetEnabled(true);
    // Enter is handled in the key press, not by a default button.
    cmdOK->setDefault(false);
}

void frmUserInput::Form_Activate() {
    // A hidden or disabled box takes no focus; nothing else happens then.
    if (txtUserInput->Visible() && txtUserInput->Enabled()) txtUserInput->setFocus();
}

void frmUserInput::Form_Load() {
    // Runs after InitializeComponent has reset the controls, so a handler can move the window
    // without being undone.
    if (loadHandler) loadHandler(*this);
}

void frmUserInput::Form_Unload(int& cancel) {
    (void)cancel;
    // The cancel flag is never set, so unload always proceeds.
    if (unloadHandler) unloadHandler(*this);
}

void frmUserInput::txtUserInput_KeyPress(int& keyAscii) {
    // A set filter takes the place of every rule below, Backspace and Enter included.
    if (keyFilter) {
        bool pressOK = false;
        keyFilter(txtUserInput->Tag(), keyAscii, pressOK);
        // OK is pressed after the filter returns, with the key as the filter left it.
        if (pressOK) cmdOK->Press();
        return;
    }
    // Backspace passes untouched, even in a number box.
    if (keyAscii == kKeyBackspace) return;
    const bool numbersOnly = NumbersOnly(txtUserInput->Tag());
    if (keyAscii == kKeyEnter) {
        // Enter is swallowed so the box does not take it, then OK acts as if clicked.
        keyAscii = 0;
        cmdOK->Press();
        return;
    }
    // With tag "0", 'a' becomes 0 and is dropped; '5' is kept.
    if (numbersOnly && !PassesNumberFilter(keyAscii)) keyAscii = 0;
}

void frmUserInput::cmdOK_Click() {
    boolUserInputOK = true;
    // A disabled box leaves strMessage as it was, so an instruction or countdown does not
    // overwrite an earlier answer.
    if (txtUserInput->Enabled()) strMessage = txtUserInput->Text();
    Unload();
}

void frmUserInput::cmdCancel_Click() {
    boolUserInputOK = false;
    // The close box reaches neither handler, so it leaves boolUserInputOK as the caller set it.
    Unload();
}
