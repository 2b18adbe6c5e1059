/*
 * Shows a system's profile records in a grid and keeps their means and the stored file in step
 * with edits. Form_Load reads the stored window geometry and loads the records into
 * ProfileDataArray. It sorts them and fills the grid, where row r shows record r - 1 and row 0
 * holds the headers. Clicks toggle a row's selection (column 0) or its use flag (column 1); a
 * double-click edits a cell through the input prompt, checks the entry, writes the record back and
 * rebuilds the grid. A change of use flag recomputes the means and pushes them to frmMain's boxes.
 * boolFormLoaded stays false while the code fills the fields, so only the user's changes set
 * boolProfileChanged, which makes unload rewrite the file.
 */
#include "vcurve/frmProfile.h"

#include <QFontMetrics>
#include <QHeaderView>

#include "app/modUtilitySystem.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/frmUserInput.h"
#include "common/modFile_IO.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "vcurve/modProfile.h"

namespace {

// The window's fixed width and least height, and the room above the grid, twips.
constexpr double kProfileWidth = 7260, kMinProfileHeight = 3885, kAboveGrid = 1850;
// The fields above the grid, twips.
constexpr double kFrameHeight = 1455, kGridTop = 1500;
// Seven columns: selection marker, use flag, date and time, PID, left slope, right slope and
// comment. The layout PopulateGrid_old uses has eleven.
constexpr int kColumns = 7, kOldColumns = 11;
// Column 6's header: "Comments" and a run of blanks that grows with the longest comment.
constexpr int kShortCommentBlanks = 17, kLongCommentLength = 21;
// How long error popups stay, and how long SortDataArray waits after a corrupt profile.
constexpr double kReportSeconds = 5;
// The system's tooltip background: a row that is not selected.
constexpr int32_t kInfoBackground = static_cast<int32_t>(0x80000018);

// Headers of columns 0 to 5; their blanks set the column widths, since SetgDataMaxWidth sizes each
// column from its header's length.
const char* const kHeaders[kColumns - 1] = {
    "   ", "Use", "  Date                Time      ", "P I Diff ", "L Slope    ", "R Slope   "};

QString ReportText(const vb::VbError& e, const char* label) {
    return QString::fromStdString(vb::ErrorReportText(e, label));
}

// Null when frmMain or the control is not found; each caller skips the box then.
vb::VbTextBox* MainBox(const char* name) {
    return vb::FindControl<vb::VbTextBox>(vb::Forms::Find("frmMain"), name);
}

void EnableMainProfileButton() {
    if (auto* b = vb::FindControl<vb::VbCommandButton>(vb::Forms::Find("frmMain"), "cmdProfile"))
        b->SetEnabled(true);
}

}  // namespace

// The widget headers are hidden: row 0 of the grid serves as the header row, so data rows start at
// 1.
frmProfile::frmProfile() : vb::VbForm("frmProfile") {
    Frame1 = new vb::VbFrame(this, "Frame1", "Sytem Profile");
    vb::MoveTwips(Frame1, 60, 0, kProfileWidth - 240, kFrameHeight);
    vb::PlaceTwips(new vb::VbLabel(this, "lblSystem", "System"), Frame1, 120, 300, 735, 255);
    txtSystem = vb::PlaceTwips(new vb::VbTextBox(this, "txtSystem"), Frame1, 855, 270, 1935, 285);
    cmdDelete = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdDelete", "Delete Records"), Frame1,
                               5295, 240, 1560, 375);
    cmdDelete->setToolTip("Delete marked records");
    cmdExit = vb::PlaceTwips(new vb::VbCommandButton(this, "cmdExit", "Exit"), Frame1, 5295, 660,
                             1560, 375);
    cmdExit->setToolTip("Exit Profile");
    vb::PlaceTwips(new vb::VbLabel(this, "lblMeanSlope", "Mean Slope"), Frame1, 120, 690, 1095,
                   255);
    vb::PlaceTwips(new vb::VbLabel(this, "lblLeft", "Left"), Frame1, 1215, 690, 495, 255);
    LSlope = vb::PlaceTwips(new vb::VbTextBox(this, "LSlope"), Frame1, 1710, 660, 1155, 285);
    vb::PlaceTwips(new vb::VbLabel(this, "lblRight", "Right"), Frame1, 3000, 690, 615, 255);
    RSlope = vb::PlaceTwips(new vb::VbTextBox(this, "RSlope"), Frame1, 3615, 660, 1155, 285);
    vb::PlaceTwips(new vb::VbLabel(this, "lblMeanPosIntDiff", "Mean Position Intercept Diff"),
                   Frame1, 120, 1080, 2535, 255);
    MeanPosIntDiff =
        vb::PlaceTwips(new vb::VbTextBox(this, "MeanPosIntDiff"), Frame1, 2655, 1050, 975, 285);
    vb::PlaceTwips(new vb::VbLabel(this, "lblDataPts", "Total Used"), Frame1, 3795, 1080, 1095,
                   255);
    DataPts = vb::PlaceTwips(new vb::VbTextBox(this, "DataPts"), Frame1, 4890, 1050, 615, 285);

    gData = new QTableWidget(this);
    gData->setObjectName("gData");
    gData->setColumnCount(kColumns);
    gData->horizontalHeader()->setVisible(false);
    gData->verticalHeader()->setVisible(false);
    gData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gData->setSelectionMode(QAbstractItemView::NoSelection);
    vb::MoveTwips(gData, 60, kGridTop, kProfileWidth - 240, kMinProfileHeight - kAboveGrid);
    connect(gData, &QTableWidget::cellClicked, this, [this](int r, int c) { gData_Click(r, c); });
    connect(gData, &QTableWidget::cellDoubleClicked, this,
            [this](int r, int c) { gData_DblClick(r, c); });

    LSlope->OnChange([this] { LSlope_Change(); });
    RSlope->OnChange([this] { RSlope_Change(); });
    MeanPosIntDiff->OnChange([this] { MeanPosIntDiff_Change(); });
    cmdDelete->OnClick([this] { cmdDelete_Click(); });
    cmdExit->OnClick([this] { cmdExit_Click(); });
    vb::MoveTwips(this, 0, 0, kProfileWidth, kMinProfileHeight);
}

// boolFormLoaded is dropped while the boxes are emptied, so their change handlers do not mark the
// profile changed; then it is restored. The grid keeps only its header row, and selected_ is sized
// to match.
void frmProfile::InitializeComponent() {
    setWindowTitle("System Profile");
    const bool loaded = boolFormLoaded;
    boolFormLoaded = false;
    for (vb::VbTextBox* t : {txtSystem, LSlope, RSlope, MeanPosIntDiff, DataPts}) t->SetText("");
    boolFormLoaded = loaded;
    cmdExit->SetVisible(false);
    gData->setRowCount(1);
    selected_.assign(1, false);
    gData->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// ---- Grid cells ----

QString frmProfile::Cell(int row, int col) const {
    // A cell that was never set reads as empty.
    const QTableWidgetItem* item = gData->item(row, col);
    return item ? item->text() : QString();
}

// Items are created on first write, so cells set later (colours, data) can rely on this.
void frmProfile::SetCell(int row, int col, const QString& text) {
    QTableWidgetItem* item = gData->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        gData->setItem(row, col, item);
    }
    item->setText(text);
}

// Rows outside selected_, the header row among them, read as not selected.
bool frmProfile::RowSelected(int row) const {
    return row >= 0 && row < static_cast<int>(selected_.size()) &&
           selected_[static_cast<size_t>(row)];
}

// The header row and rows outside the grid are ignored. Missing items are created so every column
// is coloured. A selected row takes the button face colour; an unselected one, the tooltip
// background.
void frmProfile::SetProfileGridRowColor(int16_t row, bool selected) {
    if (row < 1 || row >= Rows()) return;
    selected_[static_cast<size_t>(row)] = selected;
    const QColor back = vb::ToQColor(selected ? vb::vbButtonFace : kInfoBackground);
    const QColor text = vb::ToQColor(vb::vbWindowText);
    for (int col = 0; col < gData->columnCount(); ++col) {
        if (!gData->item(row, col)) SetCell(row, col, "");
        gData->item(row, col)->setBackground(back);
        gData->item(row, col)->setForeground(text);
    }
    // Moves the current cell to the row's last column; gData_Click sets it back afterwards.
    gDataRow = row;
    gDataCol = gData->columnCount() - 1;
}

// ---- Load, resize, unload ----

void frmProfile::Form_Load() {
    // boolFormLoaded stays false until the end, so filling the boxes during load does not count as
    // a change.
    boolFormLoaded = false;
    boolOperationFailed = false;
    // A stored place or size that is not a number keeps the window's own.
    auto stored = [](const char* name, double current) {
        const QString text = Services().GetProfileValue(name, QString::number(current));
        try {
            return static_cast<double>(vb::CLngText(text.toStdString()));
        } catch (const vb::VbError&) {
            return current;
        }
    };
    int32_t top = static_cast<int32_t>(stored("ProfileTop", Top()));
    int32_t left = static_cast<int32_t>(stored("ProfileLeft", Left()));
    const double height = stored("ProfileHeight", Height());
    const double width = stored("ProfileWidth", Width());
    // Only the size is applied here; the stored top and left go to FitFormOnScreen.
    Move(Left(), Top(), width, height);
    FitFormOnScreen(*this, top, left);
    txtSystem->SetText(strSystemName);
    ReadSystemFileData(ProfileHeaderArray, ProfileDataArray);
    // Order 1 for the grid; UpdateIniFile uses order 0, the file's oldest-first order.
    SortDataArray(1);
    PopulateGrid();
    if (boolAutoFocusOnTop) SetFormOnTop(*this);
    boolFormLoaded = true;
    boolProfileChanged = false;
}

void frmProfile::Form_Activate() {}

// Saved as singles. Width is optional because Form_Resize holds it at kProfileWidth.
void frmProfile::SaveGeometry(bool withWidth) {
    Services().SaveProfileValue("ProfileTop", QString::number(static_cast<float>(Top())));
    Services().SaveProfileValue("ProfileLeft", QString::number(static_cast<float>(Left())));
    Services().SaveProfileValue("ProfileHeight", QString::number(static_cast<float>(Height())));
    if (withWidth)
        Services().SaveProfileValue("ProfileWidth", QString::number(static_cast<float>(Width())));
}

void frmProfile::Form_Deactivate() {
    SaveGeometry(false);
}

// Height is held at least kMinProfileHeight and width at kProfileWidth, and the grid takes all
// height below the fields. Minimised or maximised sizes are neither enforced nor saved.
void frmProfile::Form_Resize() {
    if (isMinimized() || isMaximized()) return;
    double height = Height();
    if (height < kMinProfileHeight) height = kMinProfileHeight;
    vb::MoveTwips(gData, 60, kGridTop, kProfileWidth - 240, height - kAboveGrid);
    if (height != Height() || Width() != kProfileWidth) Move(Left(), Top(), kProfileWidth, height);
    Services().SaveProfileValue("ProfileHeight", QString::number(static_cast<float>(height)));
}

// cancel is ignored, so unloading always goes ahead. The file is rewritten only after a change,
// but the system data is saved each time.
void frmProfile::Form_Unload(int& cancel) {
    (void)cancel;
    SaveGeometry(true);
    UpdatefrmMain();
    if (boolProfileChanged) UpdateIniFile();
    SaveSystemData(strSystemPath, strSystemFileName);
    EnableMainProfileButton();
}

void frmProfile::cmdExit_Click() {
    EnableMainProfileButton();
    Unload();
}

// Marks a change only once loading is over.
void frmProfile::LSlope_Change() {
    if (boolFormLoaded) boolProfileChanged = true;
}
void frmProfile::RSlope_Change() {
    if (boolFormLoaded) boolProfileChanged = true;
}
void frmProfile::MeanPosIntDiff_Change() {
    if (boolFormLoaded) boolProfileChanged = true;
}
void frmProfile::UnboundSlope_Change() {
    if (boolFormLoaded) boolProfileChanged = true;
}
void frmProfile::UnboundPosIntDiff_Change() {
    if (boolFormLoaded) boolProfileChanged = true;
}

// ---- The grid and the means ----

void frmProfile::Clearform() {
    // Before load finishes, nothing is cleared, so PopulateGrid during Form_Load leaves the boxes
    // as they are.
    if (!boolFormLoaded) return;
    for (vb::VbTextBox* t : {txtSystem, LSlope, RSlope, MeanPosIntDiff, DataPts}) t->SetText("");
}

// field raises a subscript error for a record with too few fields; PopulateGrid catches it. Date
// and time share column 2, joined by three blanks. Figures fill columns 3 onward, and the comment
// goes to the last column. The length of ProfileCommentText is tracked to widen the comment
// header, while the cell shows ProfileComment.
void frmProfile::FillRow(int row, const QString& record, int columns) {
    const std::vector<std::string> f = vcurve::SplitProfileFields(record.toStdString());
    auto field = [&](size_t i) -> QString {
        if (i >= f.size()) vb::RaiseRuntimeError(vb::kErrSubscript);
        return QString::fromStdString(f[i]);
    };
    SetCell(row, 1, field(0));
    SetCell(row, 2, field(1) + "   " + field(2));
    const size_t figures = columns == kColumns ? 3 : 7;  // the old grid also showed 7 to 10
    for (size_t i = 0; i < figures; ++i) SetCell(row, static_cast<int>(3 + i), field(3 + i));
    const std::string comment = vcurve::ProfileCommentText(f);
    if (static_cast<int32_t>(comment.size()) > lngMaxCommentLength)
        lngMaxCommentLength = static_cast<int32_t>(comment.size());
    SetCell(row, columns - 1, QString::fromStdString(vcurve::ProfileComment(f)));
}

// With no records only the header row is kept, the boxes are emptied and the empty values reach
// frmMain. Otherwise every cell is reset and its background cleared, and selected_ is reset, so
// all selections are lost. When GetMeanSlope returns false, the boxes keep their earlier means. A
// fault stops the fill part-way, is shown and logged, and sets boolOperationFailed.
void frmProfile::PopulateGrid() {
    lngMaxCommentLength = 0;
    gData->setColumnCount(kColumns);
    if (ProfileDataArray.isEmpty()) {
        gData->setRowCount(1);
        selected_.assign(1, false);
        SetgDataMaxWidth();
        Clearform();
        txtSystem->SetText(strSystemName);
        UpdatefrmMain();
        return;
    }
    try {
        gData->setRowCount(static_cast<int>(ProfileDataArray.size()) + 1);
        selected_.assign(static_cast<size_t>(Rows()), false);
        for (int i = 0; i < ProfileDataArray.size(); ++i) {
            for (int col = 0; col < kColumns; ++col) {
                SetCell(i + 1, col, "");
                gData->item(i + 1, col)->setData(Qt::BackgroundRole, QVariant());
            }
            FillRow(i + 1, ProfileDataArray[i], kColumns);
        }
        SetgDataMaxWidth();
        vcurve::ProfileMeans means;
        // Only sound means reach the fields and the main window.
        if (GetMeanSlope(ProfileDataArray, means)) {
            UpdateFormProfile(means);
            UpdatefrmMain();
        }
    } catch (const vb::VbError& e) {
        strErrorMessage = ReportText(e, " frmProfile sub PopulateGrid");
        Services().ShowPopupMessage(strErrorMessage, kReportSeconds);
        Services().AddToLog(strErrorMessage);
        boolOperationFailed = true;
    }
}

// The same flow in the eleven-column layout: seven figures per row, and the cells are not reset
// before filling.
void frmProfile::PopulateGrid_old() {
    lngMaxCommentLength = 0;
    gData->setColumnCount(kOldColumns);
    if (ProfileDataArray.isEmpty()) {
        gData->setRowCount(1);
        Clearform();
        txtSystem->SetText(strSystemName);
        UpdatefrmMain();
        return;
    }
    try {
        gData->setRowCount(static_cast<int>(ProfileDataArray.size()) + 1);
        selected_.assign(static_cast<size_t>(Rows()), false);
        for (int i = 0; i < ProfileDataArray.size(); ++i)
            FillRow(i + 1, ProfileDataArray[i], kOldColumns);
        SetgDataMaxWidth();
        vcurve::ProfileMeans means;
        if (GetMeanSlope(ProfileDataArray, means)) {
            UpdateFormProfile(means);
            UpdatefrmMain();
        }
    } catch (const vb::VbError& e) {
        strErrorMessage = ReportText(e, " frmProfile sub PopulateGrid");
        Services().ShowPopupMessage(strErrorMessage, kReportSeconds);
        Services().AddToLog(strErrorMessage);
        boolOperationFailed = true;
    }
}

// Sorts only the grid's items by column 3's text, ascending for method 0; ProfileDataArray keeps
// its order.
void frmProfile::SortDataGrid(int16_t method) {
    gDataRow = 1;
    gDataCol = 3;
    gData->sortItems(3, method == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// The comment header gets 17 blanks below 21 characters; otherwise 2 x length - 17. A 30-character
// comment gives 43 blanks, a 51-character header. Width is a digit's advance per header character
// plus 8 pixels. In the eleven-column layout, columns 6 to 9 get an empty header and so only 8
// pixels.
void frmProfile::SetgDataMaxWidth() {
    commentHeaderBlanks_ = lngMaxCommentLength < kLongCommentLength
                               ? kShortCommentBlanks
                               : 2 * lngMaxCommentLength - kShortCommentBlanks;
    // Long comments get a horizontal scroll bar rather than a squeezed column.
    gData->setHorizontalScrollBarPolicy(
        lngMaxCommentLength >= kLongCommentLength ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    const QFontMetrics fm(gData->font());
    for (int col = 0; col < gData->columnCount(); ++col) {
        const QString header = col < kColumns - 1 ? QString(kHeaders[col])
                               : col == gData->columnCount() - 1
                                   ? "Comments" + QString(commentHeaderBlanks_, ' ')
                                   : QString();
        SetCell(0, col, header);
        // As wide as the header's characters, each a digit wide, as the grid sized them.
        gData->setColumnWidth(col, fm.horizontalAdvance('0') * static_cast<int>(header.size()) + 8);
    }
}

// Six decimals for the slopes, two for the PID, and a whole number for the count of records used.
void frmProfile::UpdateFormProfile(const vcurve::ProfileMeans& means) {
    LSlope->SetText(QString::fromStdString(vb::Format(means.leftSlope, "#0.000000")));
    RSlope->SetText(QString::fromStdString(vb::Format(means.rightSlope, "#0.000000")));
    MeanPosIntDiff->SetText(QString::fromStdString(vb::Format(means.pid, "#0.00")));
    DataPts->SetText(QString::fromStdString(vb::Format(means.count, "0")));
}

// frmMain shows the same text as these boxes; a box that cannot be found is skipped.
void frmProfile::UpdatefrmMain() {
    if (auto* b = MainBox("txtLeftSlope")) b->SetText(LSlope->Text());
    if (auto* b = MainBox("txtRightSlope")) b->SetText(RSlope->Text());
    if (auto* b = MainBox("txtPosInt")) b->SetText(MeanPosIntDiff->Text());
}

// Only rows whose use cell reads "Y" count, and the PID is taken as its absolute value. A cell
// ProfileNumber cannot read raises VbError out of this method.
void frmProfile::GetMeanSlope_org() {
    if (Rows() <= 1) {
        Clearform();
        txtSystem->SetText(strSystemName);
        UpdatefrmMain();
        return;
    }
    // The earlier means from the grid's cells, in a table that is then dropped.
    double sums[6] = {0, 0, 0, 0, 0, 0};
    for (int row = 1; row < Rows(); ++row) {
        if (Cell(row, 1) != "Y") continue;
        sums[0] += vcurve::ProfileNumber(Cell(row, 4).toStdString());
        sums[1] += vcurve::ProfileNumber(Cell(row, 5).toStdString());
        sums[2] += std::fabs(vcurve::ProfileNumber(Cell(row, 3).toStdString()));
        sums[5] += 1;
    }
    (void)sums;
}

// Grid row r is record r - 1; the header row and rows past the records are left alone. The whole
// record is rebuilt from the six cells.
void frmProfile::UpdateProfileArray(int32_t row) {
    if (row < 1 || row > ProfileDataArray.size()) return;
    ProfileDataArray[row - 1] = QString::fromStdString(vcurve::RebuildProfileRecord(
        Cell(row, 1).toStdString(), Cell(row, 2).toStdString(), Cell(row, 3).toStdString(),
        Cell(row, 4).toStdString(), Cell(row, 5).toStdString(), Cell(row, 6).toStdString()));
}

// ProfileDataArray takes the list back even when the sort reports a failure. The failure is then
// shown and logged, a wait follows with its own errors swallowed, and the error number and text
// are logged.
void frmProfile::SortDataArray(int16_t order) {
    std::vector<std::string> list = ToCoreRecords(ProfileDataArray);
    const vcurve::ProfileSortResult r = vcurve::SortProfileRecords(list, order != 0);
    ProfileDataArray = FromCoreRecords(list);
    if (r.ok) return;
    strErrorMessage = "Profile is corrupted";
    Services().AddToLog(strErrorMessage);
    Services().ShowPopupMessage(strErrorMessage, kReportSeconds);
    try {
        WaitSeconds(kReportSeconds);
    } catch (const vb::VbError&) {
    }
    Services().AddToLog("Error " + QString::number(r.errorNumber) + ": " +
                        QString::fromStdString(r.errorDescription) + " Sub SortDataArray");
}

// Events are pumped first; the new record is then sorted into the grid's order 1.
void frmProfile::AddToProfileDataArray(const QString& record) {
    Services().Pump();
    ProfileDataArray.append(record);
    SortDataArray(1);
}

// Leaves ProfileDataArray in file order; callers that show it again sort it back with order 1.
void frmProfile::UpdateIniFile() {
    SortDataArray(0);  // the file holds them oldest first
    RewriteProfileRecords(strSystemPath + strSystemFileName, ProfileDataArray,
                          " frmProfile sub UpdateIniFile");
}

// ---- Clicks ----

void frmProfile::gData_Click(int row, int col) {
    // Column 0 toggles selection; SetProfileGridRowColor ignores the header row. Column 1 flips
    // the use flag, so anything but "Y" becomes "Y". The means are then recomputed and pushed to
    // frmMain.
    gDataRow = row;
    gDataCol = col;
    if (col == 0) {
        if (row >= 1) SetProfileGridRowColor(static_cast<int16_t>(row), !RowSelected(row));
    } else if (col == 1 && row >= 1 && row < Rows()) {
        const QString use = Cell(row, 1) != "Y" ? "Y" : "N";
        SetCell(row, 1, use);
        QString& record = ProfileDataArray[row - 1];
        // The record's first character holds the use flag; UpdateProfileArray then rebuilds the
        // whole record from the cells.
        if (!record.isEmpty()) record[0] = use[0];
        UpdateProfileArray(row);
        vcurve::ProfileMeans means;
        if (GetMeanSlope(ProfileDataArray, means)) {
            UpdateFormProfile(means);
            UpdatefrmMain();
        }
    }
    // Restored because SetProfileGridRowColor moves the current cell to the last column.
    gDataRow = row;
    gDataCol = col;
}

// Returns the message to show, or empty when the entry is accepted; text may be altered in place.
// Column 2 parses its first and last words as date and time. Columns 3 to 5 are trimmed and must
// read as numbers.
QString frmProfile::CheckedEntry(int col, QString& text) const {
    if (col == 2) {
        const QStringList words = text.split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty() ||
            !vcurve::ParseProfileDateTime(words.first().toStdString(), words.last().toStdString()))
            return "Date and time must read as yyyy/mm/dd hh:mm:ss";
        return {};
    }
    if (col >= 3 && col <= 5) {
        text = text.trimmed();
        try {
            vcurve::ProfileNumber(text.toStdString());
        } catch (const vb::VbError&) {
            return "PID and slopes must be numbers";
        }
        return {};
    }
    // A comment keeps to its line.
    text.remove('\r');
    text.remove('\n');
    return {};
}

// Only data rows in columns 2 to 6 open the prompt; columns 0 and 1 return before it is shown.
// Leading blanks are dropped from the text the prompt starts with. The answer comes back through
// boolUserInputOK and strMessage, read after Show returns. A cancelled or rejected entry puts the
// old text back.
void frmProfile::gData_DblClick(int row, int col) {
    if (row < 1 || row >= Rows()) return;
    const QString old = Cell(row, col);
    frmUserInput& prompt = vb::Form<frmUserInput>();
    boolUserInputOK = false;
    prompt.lblUserInput->SetCaption("Enter new value");
    prompt.txtUserInput->SetEnabled(true);
    QString start = old;
    while (start.startsWith(' ')) start.remove(0, 1);
    prompt.txtUserInput->SetText(start);
    if (col >= 3 && col <= 5)
        prompt.txtUserInput->SetTag("0");
    else if (col == 2 || col == 6)
        prompt.txtUserInput->SetTag("1");
    else
        return;
    SetFormOnTop(prompt);
    prompt.Show(true);
    gDataRow = row;
    gDataCol = col;
    if (!boolUserInputOK) {
        SetCell(row, col, old);
        return;
    }
    QString entry = strMessage;
    const QString problem = CheckedEntry(col, entry);
    if (!problem.isEmpty()) {
        vb::MsgBox(problem, vb::vbOKOnly);
        SetCell(row, col, old);
        return;
    }
    SetCell(row, col, entry);
    boolProfileChanged = true;
    UpdateProfileArray(row);
    // A new date can change the record's place, so the array is sorted again before the grid is
    // rebuilt from it.
    if (col == 2) SortDataArray(1);
    PopulateGrid();
    gDataRow = row;
    gDataCol = col;
}

// Nothing happens without selected rows or without a yes, which AskYesNo returns as 1. The
// remaining records are written to the file at once and then sorted back into the grid's order.
void frmProfile::cmdDelete_Click() {
    if (Rows() <= 1) return;
    int chosen = 0;
    for (int row = 1; row < Rows(); ++row)
        if (RowSelected(row)) ++chosen;
    if (chosen == 0) {
        vb::MsgBox("No rows selected to delete", vb::vbOKOnly);
        return;
    }
    int16_t answer = 0;
    AskYesNo("Delete selected data?", answer);
    if (answer != 1) return;
    QStringList kept;
    for (int i = 0; i < ProfileDataArray.size(); ++i) {
        // Selection is read before SetProfileGridRowColor clears it for the same row, so this
        // order inside the loop matters.
        if (!RowSelected(i + 1)) kept.append(ProfileDataArray[i]);
        SetProfileGridRowColor(static_cast<int16_t>(i + 1), false);
    }
    ProfileDataArray = kept;
    UpdateIniFile();
    SortDataArray(1);
    PopulateGrid();
}
