/*
 * Builds the Options window in code, fills it from profile settings and the System ini file at
 * load, and writes every value back at unload. Small helpers place frames, labelled boxes and
 * check boxes on a row grid in twips. The two purge buttons turn their day boxes into a count and
 * hand it to PurgeLogFiles, which collects matching log files, asks once, then deletes them. The
 * camera delays are checked on Enter and on leaving their boxes, and they are stored in the ini
 * only when empty or numeric. A driver change seen at unload makes the main window pick the
 * focuser again.
 */
#include "app/frmOptions_LogImage.h"

#include <QDir>
#include <optional>
#include <vector>

#include "app/frmMain.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/RoboFocusConfig.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/SysInfo.h"

namespace {
// Layout, twips.
constexpr double kWidth = 8400;
// kRow is a control's height, kStep the distance between row tops, and kMargin the gap inside and
// between frames.
constexpr double kRow = 315, kStep = 360, kMargin = 120;
// What "FocuserLinkDelay" holds before it was ever set.
constexpr const char* kNoLinkDelay = "-999";
// The key code CameraDelay_KeyPress waits for after KeyPressInteger has filtered the key.
constexpr int kEnterKey = 13;

template <typename T>
T* Place(T* control, QWidget* container, double left, double top, double width,
         double height = kRow) {
    return vb::PlaceTwips(control, container, left, top, width, height);
}

// Row 0 starts 300 twips into its frame and each row is 360 lower, so row 2 starts at 1020.
double RowTop(int row) {
    return 300 + row * kStep;
}

// The frame's height reaches the bottom of its last row plus a margin: with 3 rows it is
// 300+1080-360+315+120 = 1455.
vb::VbFrame* Group(vb::VbForm* form, const char* name, const char* caption, double left, double top,
                   double width, int rows) {
    return Place(new vb::VbFrame(form, name, caption), form, left, top, width,
                 RowTop(rows) - kStep + kRow + kMargin);
}

// The label's name drops the box name's first three characters: "txtCameraDelay" gives
// "lblCameraDelay". An empty caption makes no label, and the box then starts at kMargin plus
// labelWidth.
vb::VbTextBox* Box(vb::VbForm* form, QWidget* group, const char* name, const char* caption, int row,
                   double labelWidth, double boxWidth) {
    if (*caption)
        Place(new vb::VbLabel(form, QString("lbl") + (name + 3), caption), group, kMargin,
              RowTop(row), labelWidth);
    return Place(new vb::VbTextBox(form, name), group, kMargin + labelWidth, RowTop(row), boxWidth);
}

vb::VbCheckBox* Check(vb::VbForm* form, QWidget* group, const char* name, const char* caption,
                      int row, double width) {
    return Place(new vb::VbCheckBox(form, name, caption), group, kMargin, RowTop(row), width);
}

QString Setting(const char* name, const char* fallback) {
    return Services().GetProfileValue(name, fallback);
}

void Store(const char* name, const QString& value) {
    Services().SaveProfileValue(name, value);
}

// The text as a number as a whole, or nothing.
std::optional<double> Number(const QString& text) {
    // The program's decimal separator decides how the text is read, with '.' when none is set;
    // with ',' the text "2,5" reads as 2.5, and "2 s" gives nothing.
    const char separator =
        strDecimalSeparator.isEmpty() ? '.' : strDecimalSeparator.at(0).toLatin1();
    const std::string t = text.toStdString();
    if (!vb::IsNumericText(t, separator)) return std::nullopt;
    return vb::CDblText(t, separator);
}

// A check box's value from a stored "0"/"1" (anything else reads as its number).
int CheckValue(const QString& text) {
    // "1" and "2" both check the box; "0", "" and "abc" clear it.
    return vb::Val(text.toStdString()) != 0 ? vb::vbChecked : vb::vbUnchecked;
}

// Which own log files a purge of that kind offers.
bool OfKind(int16_t kind, const QString& name) {
    // Only names IsOwnLogFileName accepts are ever offered. The temperature kind also needs "TEMP"
    // in the name, in any case.
    if (!IsOwnLogFileName(name)) return false;
    return kind == kPurgeProgramLogs || name.toUpper().contains("TEMP");
}
}  // namespace

void PurgeLogFiles(int16_t kind, int32_t days, const QString& folder) {
    const QDir dir(ToPosixPath(folder));
    if (folder.isEmpty() || !dir.exists()) {
        const QString text = "Path " + folder + " does not exist.";
        Services().AddToLog(text);
        vb::MsgBox(text, vb::vbExclamation);
        return;
    }
    // Age is counted in calendar days against the program clock's date and must exceed days: with
    // 180, a file 180 days old stays and one 181 days old goes.
    const QDate today = vb::Clock::Instance().Now().date();
    std::vector<QFileInfo> candidates;
    // Hidden files count too, and folders never do. A negative day count matches nothing and ends
    // in "No files found".
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden))
        if (days >= 0 && OfKind(kind, file.fileName()) && LogFileAgeInDays(file, today) > days)
            candidates.push_back(file);
    if (candidates.empty()) {
        vb::MsgBox("No files found", vb::vbOKOnly);
        return;
    }
    // AskYesNo sets answer to 1 for yes; any other answer deletes nothing.
    int16_t answer = 0;
    AskYesNo("Delete " + QString::number(candidates.size()) +
                 (kind == kPurgeProgramLogs ? " Log files?" : " Temp Log files?"),
             answer);
    if (answer != 1) {
        vb::MsgBox("No files deleted", vb::vbOKOnly);
        return;
    }
    for (const QFileInfo& file : candidates) {
        // Each delete has its own try, so a failed delete is logged and the loop goes on with the
        // rest.
        try {
            FileDelete(file.filePath());
        } catch (const vb::VbError& e) {
            Services().AddToLog("Could not delete " + file.filePath() + ": " +
                                QString::fromStdString(e.Description()));
        }
    }
}

frmOptions_LogImage::frmOptions_LogImage() : vb::VbForm("frmOptions_LogImage") {
    // Two columns share the width: half is (8400-360)/2 = 4020, and the right column starts at
    // 240+4020 = 4260.
    const double half = (kWidth - 3 * kMargin) / 2, right = 2 * kMargin + half;

    auto* purge = Group(this, "fraPurge", "Purge Files (days)", kMargin, kMargin, half, 3);
    txtPurgeLogFiles = Box(this, purge, "txtPurgeLogFiles", "Log ", 0, 1200, 700);
    txtPurgeTempLogFiles = Box(this, purge, "txtPurgeTempLogFiles", " Temp Log ", 1, 1200, 700);
    // The buttons sit at 2100, just right of the boxes, which end at 120+1200+700 = 2020.
    cmdPurgeLog =
        Place(new vb::VbCommandButton(this, "cmdPurgeLog", ""), purge, 2100, RowTop(0), 400);
    cmdPurgeTempLog =
        Place(new vb::VbCommandButton(this, "cmdPurgeTempLog", ""), purge, 2100, RowTop(1), 400);
    cmdPurgeLog->setToolTip("Purge log files");
    cmdPurgeTempLog->setToolTip("Purge temperature log files");
    chkAutoDeleteLogs = Check(this, purge, "chkAutoDeleteLogs", "Delete Logs on Startup", 2, 3000);

    auto* driver = Group(this, "fraFocuserDriver", "Focuser Driver", right, kMargin, half, 3);
    chkUseMaxImRoboDriver =
        Check(this, driver, "chkUseMaxImRoboDriver", "Use MaxIm RoboFocus Driver", 0, 3700);
    chkVerifyRoboFocusConfig =
        Check(this, driver, "chkVerifyRoboFocusConfig", "Verify RoboFocus Configuraton", 1, 3700);
    chkVerifyRoboFocusConfig->setToolTip(
        "Verify & update RoboFocus Config (Max Travel, Step Size, Direction)");
    txtFocuserLinkDelay =
        Box(this, driver, "txtFocuserLinkDelay", "Focuser Link Delay (sec)", 2, 2600, 700);
    txtFocuserLinkDelay->setToolTip("Set delay before focuser attempts link to com port");

    // The second row of frames starts below the first row's 3-row frames: 240+1455 = 1695.
    const double second = 2 * kMargin + RowTop(3) - kStep + kRow + kMargin;
    auto* delays = Group(this, "fraCameraDelay", "Camera Delay", kMargin, second, half, 2);
    txtCameraDelay = Box(this, delays, "txtCameraDelay", "Pre-exp. (sec)", 0, 1500, 700);
    txtCameraDownloadTimeout =
        Box(this, delays, "txtCameraDownloadTimeout", "Post-exp", 1, 1500, 700);

    auto* message = Group(this, "fraPreFocusMessage", "Pre-focus Message", right, second, half, 3);
    chkPreFocusMoveMsgEnable = Check(this, message, "chkPreFocusMoveMsgEnable", "Enable", 0, 1500);
    // No caption, so no label: the message box spans the frame's width less both margins.
    txtPreFocusMoveMsg = Box(this, message, "txtPreFocusMoveMsg", "", 1, 0, half - 2 * kMargin);
    txtPreFocusMoveMsg->setToolTip("Enter message or instruction");
    txtPreFocusMoveMsgTimer =
        Box(this, message, "txtPreFocusMoveMsgTimer", "Timer (min)", 2, 1200, 700);
    txtPreFocusMoveMsgTimer->setToolTip("Number of minutes to wait");

    // Offset by a 3-row height even though the camera frame has 2 rows, because the frame beside
    // it has 3: 1695+120+1455 = 3270.
    const double third = second + kMargin + RowTop(3) - kStep + kRow + kMargin;
    auto* general = Group(this, "fraGeneral", "General", kMargin, third, half, 3);
    chkPopupMsgEnable = Check(this, general, "chkPopupMsgEnable", "Enable Popup Msg", 0, 3000);
    chkPopupMsgEnable->setToolTip("Enable Popup Messages");
    chkUseACPLog = Check(this, general, "chkUseACPLog", "Send log text to ACP", 1, 3000);
    chkFlushCamera = Check(this, general, "chkFlushCamera", "Image Flush", 2, 1500);
    chkFlushCamera->setToolTip("Enable image flush dark frames after autofocus");
    txtFlushCameraFrames =
        Place(new vb::VbTextBox(this, "txtFlushCameraFrames"), general, 1800, RowTop(2), 700);
    txtFlushCameraFrames->setToolTip("Number of dark frames after focusing ");

    auto* focus = Group(this, "fraFocus", "Focus", right, third, half, 3);
    txtPostFocusImages = Box(this, focus, "txtPostFocusImages", "Final Focus Images", 0, 1800, 700);
    txtPostFocusImages->setToolTip(
        "Number of images to be used for calculationg average HFD after focusing");
    chkEnableFocusOffset = Check(this, focus, "chkEnableFocusOffset", "Enable Offset", 1, 2000);
    chkEnableFocusOffset->setToolTip("Enable Focus Offset");
    txtFocusOffset = Box(this, focus, "txtFocusOffset", "+/- Steps ", 2, 1800, 700);
    txtFocusOffset->setToolTip("Focuser move after focus  routine");

    // Handlers.
    cmdPurgeLog->OnClick([this] { cmdPurgeLog_Click(); });
    cmdPurgeTempLog->OnClick([this] { cmdPurgeTempLog_Click(); });
    // Counts take unsigned whole numbers; the focus offset also takes a sign.
    txtPurgeLogFiles->OnKeyPress(KeyPressInteger);
    txtPostFocusImages->OnKeyPress(KeyPressInteger);
    txtFocusOffset->OnKeyPress(KeyPressSignedInteger);
    // Both delay boxes share one pair of handlers; the box is captured so each check and refocus
    // targets its own box.
    for (vb::VbTextBox* box : {txtCameraDelay, txtCameraDownloadTimeout}) {
        box->OnKeyPress([this, box](int& key) { CameraDelay_KeyPress(box, key); });
        box->OnLostFocus([this, box] { CameraDelay_LostFocus(box); });
    }
    // The height takes the third row's 3-row frames plus two margins: 3270+1455+240 = 4965.
    vb::MoveTwips(this, 0, 0, kWidth, third + RowTop(3) - kStep + kRow + 2 * kMargin);
    mnuExit = new vb::VbMenu(this, "mnuExit", "Exit");  // the menu bar adds to the height
    mnuExit->OnClick([this] { mnuExit_Click(); });
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
}

void frmOptions_LogImage::InitializeComponent() {
    setWindowTitle("Options");
    // Cleared so that Form_Unload compares against the value Form_Load sets, not against an
    // earlier showing.
    useMaxImRoboDriverAtLoad_ = false;
}

void frmOptions_LogImage::Form_Load() {
    // In the centre of the work area.
    const win::WorkArea area = win::WorkAreaTwips();
    // Centres the window in the work area, in twips.
    Move(area.left + (area.width - Width()) / 2, area.top + (area.height - Height()) / 2);

    txtPurgeLogFiles->SetText(Setting("PurgeOldLogFiles", "180"));
    txtPurgeTempLogFiles->SetText(Setting("PurgeOldTempLogFiles", "180"));
    chkAutoDeleteLogs->SetValue(CheckValue(Setting("AutoDeleteLogs", "0")));

    bool useMaxIm = false;
    // CBoolText throws on text it cannot read as a boolean; such a setting counts as false.
    try {
        useMaxIm = vb::CBoolText(Setting("UseMaxImRoboFocusDriver", "False").toStdString());
    } catch (const vb::VbError&) {
        useMaxIm = false;
    }
    chkUseMaxImRoboDriver->SetValue(useMaxIm ? vb::vbChecked : vb::vbUnchecked);
    // Kept so Form_Unload can tell whether the user changed the driver.
    useMaxImRoboDriverAtLoad_ = useMaxIm;

    // The camera delays and the RoboFocus check come from the System ini file, not from the
    // profile.
    txtCameraDelay->SetText(iniGetData("Config", "CameraDelay", "0", strSystemIniFile));
    txtCameraDownloadTimeout->SetText(
        iniGetData("Config", "CameraDownloadTimeout", "0", strSystemIniFile));
    chkVerifyRoboFocusConfig->SetValue(
        CheckValue(iniGetData("Config", "VerifyRoboFocusConfig", "0", strSystemIniFile)));

    txtPreFocusMoveMsg->SetText(Setting("PreFocusMoveMsg", ""));
    chkPreFocusMoveMsgEnable->SetValue(CheckValue(Setting("PreFocusMoveMsgEnable", "0")));
    txtPreFocusMoveMsgTimer->SetText(Setting("PreFocusMoveMsgTimer", "0"));

    txtFocuserLinkDelay->SetText(Setting("FocuserLinkDelay", kNoLinkDelay));
    // "-999" marks a delay that was never set: it is replaced by 0 and stored at once.
    if (txtFocuserLinkDelay->Text() == kNoLinkDelay) {
        Store("FocuserLinkDelay", "0");
        txtFocuserLinkDelay->SetText("0");
    }

    chkUseACPLog->SetValue(CheckValue(Setting("UseACPlog", "0")));
    chkFlushCamera->SetValue(CheckValue(Setting("FlushCamera", "0")));
    txtFlushCameraFrames->SetText(Setting("FlushCameraFrames", "0"));
    chkEnableFocusOffset->SetValue(CheckValue(Setting("EnableFocusOffset", "0")));
    txtFocusOffset->SetText(Setting("FocusOffset", "0"));
    txtPostFocusImages->SetText(Setting("PostFocusImages", "1"));
    chkPopupMsgEnable->SetValue(CheckValue(Setting("PopupMsgEnable", "1")));
}

// Examples: "" stores "0", "1.5" stores the formatted number, and "abc" logs a line and leaves the
// ini as it was.
void frmOptions_LogImage::StoreCameraDelay(const char* key, vb::VbTextBox* box) {
    // An empty box means no delay; a text that is no number leaves the stored value.
    const QString text = box->Text().trimmed();
    if (text.isEmpty()) {
        iniPutData("Config", key, "0", strSystemIniFile);
        return;
    }
    if (const std::optional<double> v = Number(text)) {
        iniPutData("Config", key, QString::fromStdString(vb::NumberText(*v)), strSystemIniFile);
        return;
    }
    Services().AddToLog(QString(key) + " is not a number (" + text + "): the stored value is kept");
}

// Nothing here cancels the unload; every value is written each time the window closes.
void frmOptions_LogImage::Form_Unload(int& cancel) {
    (void)cancel;
    StoreCameraDelay("CameraDelay", txtCameraDelay);
    StoreCameraDelay("CameraDownloadTimeout", txtCameraDownloadTimeout);

    // A change of driver links the focuser again through the main window's Select.
    const bool useMaxIm = chkUseMaxImRoboDriver->Value() == vb::vbChecked;
    Store("UseMaxImRoboFocusDriver", useMaxIm ? "True" : "False");
    // Only a change against the load value triggers the pick; setting cmdPickFocuser makes the
    // main window select and link the focuser again.
    if (useMaxIm != useMaxImRoboDriverAtLoad_) vb::Form<frmMain>().cmdPickFocuser->SetValue(true);

    iniPutData("Config", "VerifyRoboFocusConfig",
               QString::number(chkVerifyRoboFocusConfig->Value()), strSystemIniFile);
    // The shared flag follows the box at once; any state other than unchecked counts as on.
    boolVerifyRoboFocusConfig = chkVerifyRoboFocusConfig->Value() != vb::vbUnchecked;

    // An empty link delay is stored as "0", and the box shows it too.
    if (txtFocuserLinkDelay->Text().isEmpty()) txtFocuserLinkDelay->SetText("0");
    Store("FocuserLinkDelay", txtFocuserLinkDelay->Text());

    Store("PreFocusMoveMsg", txtPreFocusMoveMsg->Text());
    Store("PreFocusMoveMsgEnable", QString::number(chkPreFocusMoveMsgEnable->Value()));
    Store("PreFocusMoveMsgTimer", txtPreFocusMoveMsgTimer->Text());
    Store("UseACPlog", QString::number(chkUseACPLog->Value()));
    Store("FlushCamera", QString::number(chkFlushCamera->Value()));
    Store("FlushCameraFrames", txtFlushCameraFrames->Text());
    Store("EnableFocusOffset", QString::number(chkEnableFocusOffset->Value()));
    Store("FocusOffset", txtFocusOffset->Text());
    Store("PurgeOldLogFiles", txtPurgeLogFiles->Text());
    Store("PurgeOldTempLogFiles", txtPurgeTempLogFiles->Text());
    Store("AutoDeleteLogs", QString::number(chkAutoDeleteLogs->Value()));
    Store("PopupMsgEnable", QString::number(chkPopupMsgEnable->Value()));

    // A count of zero or text that is no number becomes 1 before it is stored.
    const std::optional<double> images = Number(txtPostFocusImages->Text());
    if (!images || *images == 0) txtPostFocusImages->SetText("1");
    Store("PostFocusImages", txtPostFocusImages->Text());

    // ShowPopupMessage returns early while this flag is false, so clearing the box stops pop-ups
    // as soon as the window closes.
    boolPopupMsgEnable = chkPopupMsgEnable->Value() != vb::vbUnchecked;
}

void frmOptions_LogImage::mnuExit_Click() {
    Unload();
}

namespace {
// A day count that is empty or not a number purges nothing, like 0.
int32_t Days(const vb::VbTextBox* box) {
    // Text that is no number gives 0; a number that CLng cannot convert also gives 0 through the
    // catch.
    const std::optional<double> v = Number(box->Text());
    if (!v) return 0;
    try {
        return vb::CLng(*v);
    } catch (const vb::VbError&) {
        return 0;
    }
}
}  // namespace

void frmOptions_LogImage::cmdPurgeLog_Click() {
    const int32_t days = Days(txtPurgeLogFiles);
    // A count of 0 does nothing and shows no message; a negative count reaches PurgeLogFiles,
    // which finds nothing to delete.
    if (days != 0) PurgeLogFiles(kPurgeProgramLogs, days, strLogPath);
}

void frmOptions_LogImage::cmdPurgeTempLog_Click() {
    const int32_t days = Days(txtPurgeTempLogFiles);
    if (days != 0) PurgeLogFiles(kPurgeTemperatureLogs, days, strLogPath);
}

void frmOptions_LogImage::CameraDelay_KeyPress(vb::VbTextBox* box, int& keyAscii) {
    // KeyPressInteger may change or discard the key first, so only an Enter that passes its filter
    // reaches the check below.
    KeyPressInteger(keyAscii);
    if (keyAscii != kEnterKey) return;
    const std::optional<double> v = Number(box->Text());
    // An empty box or a negative number warns on Enter. Text that is no number passes here and is
    // left to the check on leaving.
    if (!box->Text().isEmpty() && (!v || *v >= 0)) return;
    box->setFocus();
    vb::MsgBox("Value must be >= 0 ", vb::vbExclamation);
}

void frmOptions_LogImage::CameraDelay_LostFocus(vb::VbTextBox* box) {
    const std::optional<double> v = Number(box->Text());
    // Leaving the box warns and takes the focus back when the text is empty, no number or
    // negative.
    if (v && *v >= 0) return;
    box->setFocus();
    vb::MsgBox("Value must be >= 0", vb::vbExclamation);
}
