// Saving a V-curve result as a System Profile record, and the Profile button.

#include "app/modUtilitySystem.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbFormat.h"
#include "vcurve/VCurveState.h"
#include "vcurve/frmProfile.h"
#include "vcurve/frmVCurve.h"
#include "vcurve/modProfile.h"

namespace {

vb::VbTextBox* MainBox(const char* name) {
    return vb::FindControl<vb::VbTextBox>(vb::Forms::Find("frmMain"), name);
}

// A main-window figure that is still empty takes the fit's.
void FillIfEmpty(const char* mainBox, const vb::VbTextBox* from) {
    if (auto* box = MainBox(mainBox); box && box->Text().isEmpty()) box->SetText(from->Text());
}

vcurve::ProfileDateTime LocalNow() {
    const QDateTime now = vb::Clock::Instance().Now();
    const QDate d = now.date();
    const QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

}  // namespace

bool frmVCurve::SaveProfileData() {
    try {
        for (const vb::VbTextBox* box : {txtLeftSlope, txtLeftPositionIntercept, txtRightSlope,
                                         txtRightPositionIntercept, txtPosIntDifference}) {
            if (box->Text().isEmpty()) {
                strErrorMessage = QString("Missing VCurve information") + vb::kCrLf +
                                  "data not saved !" + vb::kCrLf + "frmVCurve sub SaveProfileData";
                Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
                return false;
            }
        }
        // The System file is settled first, so a save that cannot be made changes nothing,
        // not even the main window's empty figures.
        LoadSystem(strSystemPath, strSystemFileName);
        const QString file = strSystemPath + strSystemFileName;
        if (!FileExists(file)) {
            vb::MsgBox("File does not exist", vb::vbOKOnly);
            return false;
        }
        // The first result of a System gives the main window its figures.
        boolSuppressVCurveRangeMessages = true;
        FillIfEmpty("txtBestFocus", txtFocusPosition);
        FillIfEmpty("txtLeftSlope", txtLeftSlope);
        FillIfEmpty("txtRightSlope", txtRightSlope);
        FillIfEmpty("txtPosInt", txtPosIntDifference);
        boolSuppressVCurveRangeMessages = false;

        vcurve::NewProfileRecordFields fields;
        fields.savedAt = LocalNow();
        fields.pid = txtPosIntDifference->Text().toStdString();
        fields.leftSlope = txtLeftSlope->Text().toStdString();
        fields.rightSlope = txtRightSlope->Text().toStdString();
        fields.leftStdDev = dblLeftStdDev;
        fields.rightStdDev = dblRightStdDev;
        fields.leftPoints = lngLeftPoints;
        fields.rightPoints = lngRightPoints;
        fields.comment = strProfileComment.toStdString();
        const QString record = QString::fromStdString(
            vcurve::NewProfileRecord(fields, vcurve::CurrentRegionalFormats()));
        PauseWithDoEvents();

        AppendProfileRecord(file, record);
        vb::Form<frmProfile>().AddToProfileDataArray(record);
        boolVCurveDataSaved = true;
        Services().ShowPopupMessage(QString("VCurve data saved ") + vb::kCrLf +
                                        "to System Profile " + vb::kCrLf + strSystemName,
                                    Services().MessageDisplayTime());
        cmdSaveProfileData->SetEnabled(false);
        return true;
    } catch (const vb::VbError& e) {
        boolSuppressVCurveRangeMessages = false;
        strErrorMessage =
            QString::fromStdString(vb::ErrorReportText(e, " frmVCurve sub SaveProfileData"));
        Services().ShowPopupMessage(strErrorMessage, Services().MessageDisplayTime());
        Services().AddToLog(strErrorMessage);
        return false;
    }
}

bool frmVCurve::cmdSaveProfileData_Click() {
    Services().SetStopRequested(false);
    const bool appended = SaveProfileData();
    // Without its System file there is nothing to list or average, and nothing may be
    // written: an empty profile would blank the main window's figures into a new file.
    if (!FileExists(strSystemPath + strSystemFileName)) return appended;
    frmProfile& profile = vb::Form<frmProfile>();
    if (profile.IsLoaded()) {
        profile.Unload();
        PauseWithDoEvents();
        profile.Show();
    }
    QStringList header, records;
    ReadSystemFileData(header, records);
    vcurve::ProfileMeans means;
    const bool sound = GetMeanSlope(records, means);
    // The focus engine reads these figures: only means of records in use replace them, and
    // only after a record was appended.
    if (appended && sound && means.count > 0) {
        if (auto* b = MainBox("txtLeftSlope"))
            b->SetText(QString::fromStdString(vb::Format(means.leftSlope, "#0.000000")));
        if (auto* b = MainBox("txtRightSlope"))
            b->SetText(QString::fromStdString(vb::Format(means.rightSlope, "#0.000000")));
        if (auto* b = MainBox("txtPosInt"))
            b->SetText(QString::fromStdString(vb::Format(means.pid, "#0.00")));
    }
    PauseWithDoEvents();
    // A System file removed meanwhile is not made anew here: it would lack its records.
    if (FileExists(strSystemPath + strSystemFileName))
        SaveSystemData(strSystemPath, strSystemFileName);
    if (auto* b = vb::FindControl<vb::VbCommandButton>(vb::Forms::Find("frmMain"), "cmdProfile"))
        b->SetEnabled(false);
    if (!IsFormLoaded("frmFirstLight")) profile.Show();
    return appended;
}

void frmVCurve::cmdProfile_Click() {
    vb::Form<frmProfile>().Show();
}
