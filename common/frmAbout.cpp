/*
 * Builds the About window in code at fixed twip positions, fills its captions at each load from
 * the running program's title and version, and draws a small mark on its picture box with drawing
 * calls. The System Info button reads two registry values in turn: the program's full path first,
 * else its folder, which is joined with the program's file name and checked for existence.
 * GetKeyValue does each read and closes every key it opens. OK only unloads the window.
 */
#include "common/frmAbout.h"

#include <QCoreApplication>
#include <QFont>

#include "common/modFile_IO.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbError.h"
#include "platform/win/Desktop.h"
#include "platform/win/Processes.h"
#include "platform/win/WinErrors.h"

namespace {
// Where the system-information program is registered.
constexpr const char* kSysInfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
// Under the first key this value holds the full path of the program; under the location key the
// next value holds only its folder.
constexpr const char* kSysInfoValue = "PATH";
constexpr const char* kSysInfoLocationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
constexpr const char* kSysInfoLocationValue = "MSINFO";
constexpr const char* kSysInfoProgram = "MSINFO32.EXE";
// The size the value read is told it may fill.
constexpr uint32_t kValueBufferBytes = 1024;

// Design, twips.
constexpr double kWidth = 5730, kHeight = 3750;
// The text column (title, version, description) starts at 1050, clear of the 540-twip icon placed
// at 240, and shares one width.
constexpr double kIconSize = 540, kTextLeft = 1050, kTextWidth = 4560;
// The two buttons stack at the right edge, OK at 2625 and System Info 450 twips below it.
constexpr double kButtonLeft = 4245, kButtonWidth = 1260, kButtonHeight = 345;

QString CreditsText() {
    // The title comes from the running program at each call, so the credits name it as it runs.
    return QString::fromStdString(vb::AppTitle()) +
           " is written by a small team of amateur astronomers and programmers, with "
           "thanks to everyone who tried it under the night sky.";
}

QString DisclaimerText() {
    return "Warning: this program is provided as is, without warranty of any kind, express or "
           "implied. You use it at your own risk: the authors are not liable for any damage "
           "to equipment, images or data that may come of its use.";
}

bool RunProgram(const QString& path) {
    // No arguments and no working folder are given; true means only that the start reported no
    // error.
    const win::StartResult r = win::StartProgram(path.toStdString(), {}, {}, win::SW_SHOWNORMAL);
    return r.error == win::ERROR_SUCCESS;
}
}  // namespace

bool GetKeyValue(win::HKEY root, const QString& keyName, const QString& valueName, QString& value) {
    // Cleared first, so every false return leaves the value empty.
    value.clear();
    win::HKEY key = 0;
    if (win::RegOpenKeyEx(root, keyName.toStdString(), win::KEY_ALL_ACCESS, &key) !=
        win::ERROR_SUCCESS)
        return false;
    std::string data;
    uint32_t size = kValueBufferBytes;
    const long rc = win::RegQueryValueEx(key, valueName.toStdString(), nullptr, &data, &size);
    // Closed before the result is checked, so a failed read closes it too.
    win::RegCloseKey(key);
    if (rc != win::ERROR_SUCCESS) return false;
    // Registry strings usually end in a zero byte; it is dropped so it does not end up inside the
    // QString, and a value without one is kept whole.
    if (!data.empty() && data.back() == '\0') data.pop_back();
    value = QString::fromLocal8Bit(data);
    return true;
}

frmAbout::frmAbout() : vb::VbForm("frmAbout") {
    picIcon = new vb::VbPictureBox(this, "picIcon");
    lblTitle = new vb::VbLabel(this, "lblTitle");
    lblVersion = new vb::VbLabel(this, "lblVersion");
    lblDescription = new vb::VbLabel(this, "lblDescription");
    lblDisclaimer = new vb::VbLabel(this, "lblDisclaimer");
    cmdOK = new vb::VbCommandButton(this, "cmdOK", "OK");
    cmdSysInfo = new vb::VbCommandButton(this, "cmdSysInfo", "&System Info...");

    QFont title = lblTitle->font();
    // One and a half times the default size and bold, e.g. 8 points become 12.
    title.setPointSizeF(title.pointSizeF() * 1.5);
    title.setBold(true);
    lblTitle->setFont(title);
    // Only the two long texts wrap; they sit at the top left of their boxes so short text does not
    // float mid-box.
    for (vb::VbLabel* l : {lblDescription, lblDisclaimer}) {
        l->setWordWrap(true);
        // Qt's own call: the window object must not load itself at its creation.
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    // Window size 5730 x 3750 twips; the controls below are placed in the same units.
    vb::MoveTwips(this, 0, 0, kWidth, kHeight);
    vb::MoveTwips(picIcon, 240, 240, kIconSize, kIconSize);
    vb::MoveTwips(lblTitle, kTextLeft, 180, kTextWidth, 480);
    vb::MoveTwips(lblVersion, kTextLeft, 660, kTextWidth, 225);
    vb::MoveTwips(lblDescription, kTextLeft, 1005, kTextWidth, 690);
    vb::MoveTwips(lblDisclaimer, 255, 2025, 3870, 1470);
    vb::MoveTwips(cmdOK, kButtonLeft, 2625, kButtonWidth, kButtonHeight);
    vb::MoveTwips(cmdSysInfo, kButtonLeft, 3075, kButtonWidth, kButtonHeight);

    // Bound once, at construction, so repeated loads do not add handlers.
    cmdOK->OnClick([this] { cmdOK_Click(); });
    cmdSysInfo->OnClick([this] { cmdSysInfo_Click(); });
}

void frmAbout::InitializeComponent() {
    setWindowTitle("About");
    // Every caption is blanked and Form_Load fills them again, so a reload shows nothing stale.
    for (vb::VbLabel* l : {lblTitle, lblVersion, lblDescription, lblDisclaimer}) l->SetCaption("");
    picIcon->SetBackColor(vb::vbButtonFace);
}

void frmAbout::Form_Load() {
    const QString title = QString::fromStdString(vb::AppTitle());
    // The window caption reads "About " and the title.
    SetCaption("About " + title);
    // Qt returns an empty version when the application never set one, which leaves just "Version
    // ".
    lblVersion->SetCaption("Version " + QCoreApplication::applicationVersion());
    lblTitle->SetCaption(title);
    lblDescription->SetCaption(CreditsText());
    lblDisclaimer->SetCaption(DisclaimerText());
    DrawIcon();
}

// The program's mark: a V-curve, its best focus, and the star it was measured on.
void frmAbout::DrawIcon() {
    // All coordinates below are in a 32 by 32 square, whatever the box's size in twips.
    picIcon->Scale(0, 0, 32, 32);
    // Clears the last drawing so a second load does not draw over the first.
    picIcon->Cls();
    picIcon->SetDrawWidth(2);
    picIcon->Line(4, 4, 16, 26, vb::vbBlue);
    // Continues from the V's bottom point (16,26) up to (28,4), closing the V begun at (4,4).
    picIcon->LineTo(28, 4, vb::vbBlue);
    picIcon->SetFillStyle(vb::vbFSSolid);
    picIcon->SetFillColor(vb::vbRed);
    // A filled red dot of radius 3 at the V's bottom: the best focus.
    picIcon->Circle(16, 26, 3, vb::vbRed);
    picIcon->SetFillColor(vb::vbYellow);
    // Yellow fill with a darker yellow outline, beside the V.
    picIcon->Circle(25, 24, 2, vb::RGB(200, 160, 0));
}

void frmAbout::StartSysInfo() {
    QString path;
    // A full path wins; once found, the folder route is not tried even when the start fails.
    if (GetKeyValue(win::HKEY_LOCAL_MACHINE, kSysInfoKey, kSysInfoValue, path)) {
        RunProgram(path);
        return;
    }
    QString folder;
    if (GetKeyValue(win::HKEY_LOCAL_MACHINE, kSysInfoLocationKey, kSysInfoLocationValue, folder)) {
        // The folder may use backslashes; they are turned to slashes before the program's file
        // name is added.
        const QString program = JoinPath(ToPosixPath(folder), kSysInfoProgram);
        // Nothing starts when the joined path names no file.
        if (FileExists(program)) RunProgram(program);
    }
    // Neither is there, or the program did not start: nothing is shown.
}

void frmAbout::cmdOK_Click() {
    Unload();
}

void frmAbout::cmdSysInfo_Click() {
    // Leaves the window open.
    StartSysInfo();
}
