#pragma once
// The System Profile window: the records of the active System file newest first, the means
// of those in use (copied into the main window's V-curve figures), marking, editing and
// deleting records. The record lists outlive an unload.

#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <vector>

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"
#include "vcurve/core/ProfileRecords.h"

class frmProfile : public vb::VbForm {
    Q_OBJECT
  public:
    frmProfile();

    QTableWidget* gData;  // row 0 is the fixed header row
    vb::VbFrame* Frame1;
    vb::VbTextBox* txtSystem;
    vb::VbTextBox* LSlope;
    vb::VbTextBox* RSlope;
    vb::VbTextBox* MeanPosIntDiff;
    vb::VbTextBox* DataPts;
    vb::VbCommandButton* cmdDelete;
    vb::VbCommandButton* cmdExit;

    QStringList ProfileHeaderArray;
    QStringList ProfileDataArray;
    int32_t lngMaxCommentLength = 0;
    bool boolFormLoaded = false;
    bool boolProfileChanged = false;

    // The grid as the program reads it: rows (header included), cell texts, the current
    // cell, and whether a row is selected (the model state its colours show).
    int Rows() const { return gData->rowCount(); }
    QString Cell(int row, int col) const;
    void SetCell(int row, int col, const QString& text);
    bool RowSelected(int row) const;
    int gDataRow = 0, gDataCol = 0;

    void Clearform();
    void PopulateGrid();
    void PopulateGrid_old();
    void SortDataGrid(int16_t method);
    void UpdateProfileArray(int32_t row);
    void UpdateIniFile();
    void UpdatefrmMain();
    void GetMeanSlope_org();
    void SetgDataMaxWidth();
    void SortDataArray(int16_t order);
    void UpdateFormProfile(const vcurve::ProfileMeans& means);
    void AddToProfileDataArray(const QString& record);
    // Paints a row selected (button face) or not (tooltip background); rows below 1 are
    // left alone.
    void SetProfileGridRowColor(int16_t row, bool selected);

    void gData_Click(int row, int col);
    void gData_DblClick(int row, int col);
    void LSlope_Change();
    void RSlope_Change();
    void MeanPosIntDiff_Change();
    void cmdDelete_Click();
    void cmdExit_Click();
    // The Change bodies bound to no control.
    void UnboundSlope_Change();
    void UnboundPosIntDiff_Change();

    // The column-6 header's run of blanks after "Comments" in the last SetgDataMaxWidth.
    int CommentHeaderBlanks() const { return commentHeaderBlanks_; }

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Deactivate() override;
    void Form_Resize() override;
    void Form_Unload(int& cancel) override;

  private:
    void FillRow(int row, const QString& record, int columns);
    void SaveGeometry(bool withWidth);
    // A cell edit that does not read as its column needs: what is wrong, or "" when sound.
    QString CheckedEntry(int col, QString& text) const;
    std::vector<bool> selected_;
    int commentHeaderBlanks_ = 17;
};
