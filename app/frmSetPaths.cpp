/*
 * Lets the user pick the log and image folders. Each "..." button opens the folder chooser through
 * ChooseFolder, writes the choice to its box and to the profile, then passes the profile's value
 * as a POSIX path to OpenLogFile or SetImagePath. The globals boolLogPathOK and boolImagePathOK
 * are cleared while the chooser is open, and after the call they decide whether strLogPath or
 * strImagePath takes the new folder. The window's size is read from the profile on load, kept at
 * least at the minimum on resize, and written back on unload.
 */
#include "app/frmSetPaths.h"

#include <optional>

#include "common/ProgramServices.h"
#include "common/Resize.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "common/modUtility.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/SysInfo.h"

namespace {
// Twips: one row height, the gap between controls, and the width of the label column.
constexpr double kRow = 315, kMargin = 120, kLabelWidth = 600;

// A stored size, or the default when it is absent or not a number.
double StoredSize(const char* name, double fallback) {
    const QString text =
        Services().GetProfileValue(name, QString::number(static_cast<int>(fallback)));
    const std::string t = text.toStdString();
    // A missing or non-numeric entry gives the fallback itself, e.g. "abc" stored for
    // SetPathsWidth gives 5115.
    if (!vb::IsNumericText(t)) return fallback;
    return vb::CDblText(t);
}

// The folder chooser, with the flag false while it is open; a cancel puts the flag back.
std::optional<QString> ChooseFolder(const char* title, bool& flag) {
    const bool before = flag;
    flag = false;
    const QString folder = vb::BrowseForFolder(title);
    // An empty result is treated as a cancel, so the flag gets its old value back.
    if (folder.isEmpty()) {
        flag = before;
        return std::nullopt;
    }
    return folder;
}
}  // namespace

frmSetPaths::frmSetPaths() : vb::VbForm("frmSetPaths") {
    // At the minimum width this is 5115 − 240 − 600 − 315 − 240 − 120 = 3600 twips, so the button
    // spans 4440 to 4755, inside the window.
    const double boxWidth =
        kSetPathsMinWidth - 2 * kMargin - kLabelWidth - kSetPathsButtonSize - 2 * kMargin - 120;
    auto* logLabel = new vb::VbLabel(this, "Label", "Log", 0);
    auto* imageLabel = new vb::VbLabel(this, "Label", "Image", 1);
    txtLogPath = new vb::VbTextBox(this, "txtLogPath");
    cmdLogPath = new vb::VbCommandButton(this, "cmdLogPath", "...");
    txtImagePath = new vb::VbTextBox(this, "txtImagePath");
    cmdImagePath = new vb::VbCommandButton(this, "cmdImagePath", "...");
    // Row tops are 180 for the log row and 180 + 315 + 120 = 615 for the image row.
    const double rows[] = {kMargin + 60, kMargin + 60 + kRow + kMargin};
    vb::MoveTwips(logLabel, kMargin, rows[0], kLabelWidth, kRow);
    vb::MoveTwips(imageLabel, kMargin, rows[1], kLabelWidth, kRow);
    vb::MoveTwips(txtLogPath, kMargin + kLabelWidth, rows[0], boxWidth, kRow);
    vb::MoveTwips(txtImagePath, kMargin + kLabelWidth, rows[1], boxWidth, kRow);
    const double buttonLeft = kMargin + kLabelWidth + boxWidth + kMargin;
    vb::MoveTwips(cmdLogPath, buttonLeft, rows[0], kSetPathsButtonSize, kSetPathsButtonSize);
    vb::MoveTwips(cmdImagePath, buttonLeft, rows[1], kSetPathsButtonSize, kSetPathsButtonSize);
    for (QWidget* w : {static_cast<QWidget*>(txtLogPath), static_cast<QWidget*>(cmdLogPath)})
        w->setToolTip("Set Log path");
    for (QWidget* w : {static_cast<QWidget*>(txtImagePath), static_cast<QWidget*>(cmdImagePath)})
        w->setToolTip("Set Image path");
    vb::MoveTwips(this, 0, 0, kSetPathsMinWidth, kSetPathsMinHeight);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    cmdLogPath->OnClick([this] { cmdLogPath_Click(); });
    cmdImagePath->OnClick([this] { cmdImagePath_Click(); });
}

void frmSetPaths::InitializeComponent() {
    setWindowTitle("Set Paths");
}

void frmSetPaths::Form_Load() {
    // Called before Move, so it sees the constructed layout rather than the restored size.
    ResizeForm(*this);  // records the design layout the first time
    const double height = StoredSize("SetPathsHeight", kSetPathsMinHeight);
    const double width = StoredSize("SetPathsWidth", kSetPathsMinWidth);
    const win::WorkArea area = win::WorkAreaTwips();
    // Centres the stored size in the work area, e.g. a 5115-wide window in a 19200-wide area
    // starts 7042.5 twips from the area's left.
    Move(area.left + (area.width - width) / 2, area.top + (area.height - height) / 2, width,
         height);
    txtLogPath->SetText(strLogPath);
    txtImagePath->SetText(strImagePath);
}

void frmSetPaths::Form_Resize() {
    // Skips the clamping and the layout pass while the window is minimised.
    if (isMinimized()) return;
    // Only the side that is too small is raised: a 4000 × 2000 window becomes 5115 × 2000.
    if (Height() < kSetPathsMinHeight || Width() < kSetPathsMinWidth)
        Move(Left(), Top(), std::max(Width(), kSetPathsMinWidth),
             std::max(Height(), kSetPathsMinHeight));
    ResizeForm(*this);
    // The buttons keep the position the layout pass gave them, but get their fixed square size
    // back.
    for (vb::VbCommandButton* b : {cmdLogPath, cmdImagePath})
        vb::MoveTwips(b, vb::TwipsLeft(b), vb::TwipsTop(b), kSetPathsButtonSize,
                      kSetPathsButtonSize);
}

void frmSetPaths::Form_Unload(int& cancel) {
    (void)cancel;
    // Sizes are stored as whole twips through CLng, and StoredSize reads them back on the next
    // load.
    Services().SaveProfileValue("SetPathsHeight", QString::number(vb::CLng(Height())));
    Services().SaveProfileValue("SetPathsWidth", QString::number(vb::CLng(Width())));
}

void frmSetPaths::cmdLogPath_Click() {
    const std::optional<QString> folder = ChooseFolder("Set Log path", boolLogPathOK);
    if (!folder) return;
    txtLogPath->SetText(*folder);
    Services().SaveProfileValue("LogPath", *folder);
    // A new log file starts only in another folder; the flag says whether it opened.
    OpenLogFile(ToPosixPath(Services().GetProfileValue("LogPath", *folder)));
    // Otherwise strLogPath keeps its old folder, while the box and the profile show the new one.
    if (boolLogPathOK) strLogPath = *folder;
}

void frmSetPaths::cmdImagePath_Click() {
    const std::optional<QString> folder = ChooseFolder("Set Image path", boolImagePathOK);
    if (!folder) return;
    txtImagePath->SetText(*folder);
    Services().SaveProfileValue("ImagePath", *folder);
    SetImagePath(ToPosixPath(Services().GetProfileValue("ImagePath", *folder)));
    // As with the log folder, strImagePath changes only if boolImagePathOK is true after
    // SetImagePath; ChooseFolder left it false.
    if (boolImagePathOK) strImagePath = *folder;
}
