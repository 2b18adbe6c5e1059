// The camera-settings bracket.

#include "devices/camera/ImagingSoftwareSettings.h"

#include "common/modUtility.h"
#include "devices/camera/CameraLinkDetail.h"
#include "devices/camera/MaxImCCDDialog.h"
#include "devices/camera/modComponents.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

using namespace cameralink;

// A snapshot of the user's camera settings, kept between a Get and its Restore. IsSaved makes a
// second Get keep the first snapshot and makes Restore do nothing when no snapshot was taken.
MaxImSettingsRecord SavedMaxImSettings;
CCDSoftSettingsRecord SavedCCDSoftSettings;

namespace {
constexpr float kSecondsPerMinute = 60;

bool MaxImVersion5OrLater() {
    // From version 5 on the camera's properties are read through automation; before that the
    // settings are read from MaxIm's dialog fields.
    return GetMaxImVersion() >= 5;
}

// A field of the old dialog as a number: its leading number, 0 for none.
double FieldNumber(const QString& text) {
    // Takes the leading number only: "12 px" gives 12, and "abc" or an empty field gives 0.
    return vb::Val(text.toStdString());
}
int16_t SettingsField(const QString& label) {
    return vb::CInt(FieldNumber(GetTextFromMaxImCCDSettingsDialog(label)));
}
QString NumberField(double value) {
    return QString::fromStdString(vb::NumberText(value));
}

// The labels of the old dialog's origin and size, by the label set it shows.
struct OriginSizeLabels {
    const char* left;
    const char* top;
    const char* width;
    const char* height;
};
OriginSizeLabels LabelsFor(const MaxImSettingsRecord& r) {
    OriginSizeLabels l{"X Offset", "Y Offset", "Width", "Height"};
    // The ampersand set replaces all four labels, so with it UsesLeftTopLabels no longer matters.
    // Only the reader below decides the flags, and it never sets both.
    if (r.UsesLeftTopLabels) l.left = "Left", l.top = "Top";
    if (r.UsesAmpersandLabels) l = {"&Left", "&Top", "&Width", "&Height"};
    return l;
}

void ReadMaxImSettingsFromDialog(MaxImSettingsRecord& r) {
    // The link is enabled before the dialog is read.
    camLinkEnabled(true);
    SelectMaxImCCDTab1();
    // Origin: which label set the dialog shows decides the names of the fields.
    r.UsesLeftTopLabels = MaxImCCDSettingsLabelExists("Left");
    r.UsesAmpersandLabels = !r.UsesLeftTopLabels && MaxImCCDSettingsLabelExists("&Left");
    const OriginSizeLabels origin = LabelsFor(r);
    r.StartX = SettingsField(origin.left);
    r.StartY = SettingsField(origin.top);
    // Size: the ampersand labels may come with either origin set.
    const bool ampersandSize = MaxImCCDSettingsLabelExists("&Width");
    r.NumX = SettingsField(ampersandSize ? "&Width" : "Width");
    r.NumY = vb::CIntText(
        GetTextFromMaxImCCDSettingsDialog(ampersandSize ? "&Height" : "Height").toStdString());
    // Exposure.
    r.ExposureMinutes = static_cast<float>(FieldNumber(GetTextFromMaxImCCDExposePage("Minutes")));
    r.ExposureSeconds = static_cast<float>(FieldNumber(GetTextFromMaxImCCDExposePage("Seconds")));
    // Binning: one field per axis, or one for both.
    const char* binX = "Binning";
    const char* binY = "Binning";
    // Separate X and Y fields, with or without ampersands. Otherwise both axes read one Binning
    // field, so BinX equals BinY.
    if (camXYBinning()) {
        const bool amp = MaxImCCDSettingsLabelExists("&X");
        binX = amp ? "&X" : "X Binning";
        binY = amp ? "&Y" : "Y Binning";
    } else if (MaxImCCDSettingsLabelExists("&Binning")) {
        binX = binY = "&Binning";
    } else if (MaxImCCDSettingsLabelExists("&X")) {
        binX = "&X";
        binY = "&Y";
    }
    r.BinX = SettingsField(binX);
    r.BinY = SettingsField(binY);
    SelectMaxImCCDTab4();
}

void WriteMaxImSettingsToDialog(const MaxImSettingsRecord& r) {
    camLinkEnabled(true);
    SelectMaxImCCDTab1();
    // Binning.
    if (camXYBinning()) {
        SetTextToMaxImCCDSettingsDialog(r.UsesAmpersandLabels ? "&X" : "X Binning",
                                        NumberField(r.BinX));
        SetTextToMaxImCCDSettingsDialog(r.UsesAmpersandLabels ? "&Y" : "Y Binning",
                                        NumberField(r.BinY));
    } else if (MaxImCCDSettingsLabelExists("&X")) {
        SetTextToMaxImCCDSettingsDialog("&X", NumberField(r.BinX));
        SetTextToMaxImCCDSettingsDialog("&Y", NumberField(r.BinY));
    } else {
        // A single binning field takes BinX alone.
        SetTextToMaxImCCDSettingsDialog(r.UsesAmpersandLabels ? "&Binning" : "Binning",
                                        NumberField(r.BinX));
    }
    // Origin and size.
    const OriginSizeLabels labels = LabelsFor(r);
    SetTextToMaxImCCDSettingsDialog(labels.left, NumberField(r.StartX));
    SetTextToMaxImCCDSettingsDialog(labels.top, NumberField(r.StartY));
    SetTextToMaxImCCDSettingsDialog(labels.width, NumberField(r.NumX));
    SetTextToMaxImCCDSettingsDialog(labels.height, NumberField(r.NumY));
    // Exposure.
    SelectMaxImCCDTab0();
    SetTextToMaxImCCDExposePage("Minutes", NumberField(r.ExposureMinutes));
    SetTextToMaxImCCDExposePage("Seconds", NumberField(r.ExposureSeconds));
    SelectMaxImCCDTab4();
}

int16_t Flag(bool value) {
    // Stores true as -1, the Basic form of True; the restore tests it with != 0.
    return value ? -1 : 0;
}
}  // namespace

void GetImagingSoftwareSettings() {
    // Read for every program, even when no camera program is active.
    intCameraFilter = GetMaxImFilter();
    switch (ActiveCameraProgram()) {
        case CameraProgram::MaxIm:
            GetMaxImSettings();
            break;
        case CameraProgram::CCDSoft:
            GetCCDSoftSettings();
            PrepareCCDSoftForFocusImages();
            break;
        default:
            break;
    }
}

void RestoreImagingSoftwareSettings() {
    switch (ActiveCameraProgram()) {
        case CameraProgram::MaxIm:
            RestoreMaximSettings();
            break;
        case CameraProgram::CCDSoft:
            RestoreCCDSoftSettings();
            break;
        default:
            break;
    }
}

void GetMaxImSettings() {
    if (ActiveCameraProgram() != CameraProgram::MaxIm || SavedMaxImSettings.IsSaved) return;
    try {
        // Works on a copy, so a failed or abandoned read leaves the stored record and its IsSaved
        // as they were.
        MaxImSettingsRecord r = SavedMaxImSettings;
        if (MaxImVersion5OrLater()) {
            const int errorsBefore = CameraErrorsReported();
            r.StartX = camStartX();
            r.StartY = camStartY();
            r.NumX = camNumX();
            r.NumY = camNumY();
            r.BinX = camBinX();
            r.BinY = camBinY();
            // A read that failed (reported once, by the read) gave 0: written back, it would
            // be refused at every restore and the user's settings would never come back. No
            // record is kept, so nothing is restored.
            if (CameraErrorsReported() != errorsBefore) return;
            // The exposure as the user set it, fractions of a second included.
            r.ExposureSeconds = static_cast<float>(MaxImCamera().ExposureTime());
            r.ExposureMinutes = 0;
            r.IsSaved = true;
            SavedMaxImSettings = r;
            CacheExposureSettings();
        } else {
            // The dialog path keeps minutes and seconds as the fields show them, and writes them
            // back to the same fields.
            ReadMaxImSettingsFromDialog(r);
            r.IsSaved = true;
            SavedMaxImSettings = r;
        }
    } catch (const vb::VbError& e) {
        Log(QString::fromStdString(vb::ErrorReportText(e, "frmMain sub GetMaxImSettings")));
    }
}

void RestoreMaximSettings() {
    MaxImSettingsRecord& r = SavedMaxImSettings;
    if (ActiveCameraProgram() != CameraProgram::MaxIm || !r.IsSaved) return;
    // There is no catch here: an error thrown from a setter reaches the caller with IsSaved still
    // true.
    if (MaxImVersion5OrLater()) {
        camera::IMaxImCCDCamera& cam = MaxImCamera();
        cam.SetStartX(r.StartX);
        cam.SetStartY(r.StartY);
        cam.SetNumX(r.NumX);
        cam.SetNumY(r.NumY);
        cam.SetBinX(r.BinX);
        cam.SetBinY(r.BinY);
        cam.SetExposureTime(r.ExposureMinutes * kSecondsPerMinute + r.ExposureSeconds);
        RestoreExposureSettings();
    } else {
        WriteMaxImSettingsToDialog(r);
    }
    // Cleared so that the next Get takes a fresh snapshot.
    r.IsSaved = false;
}

void GetCCDSoftSettings() {
    CCDSoftSettingsRecord& r = SavedCCDSoftSettings;
    if (ActiveCameraProgram() != CameraProgram::CCDSoft || r.IsSaved) return;
    try {
        camera::ICCDSoftCamera& c = CCDSoftCamera();
        // Narrows each 32-bit reading with vb::CheckedInt16 before it is stored.
        auto whole = [](int32_t v) { return vb::CheckedInt16(v); };
        r.BinX = whole(c.BinX());
        r.BinY = whole(c.BinY());
        r.SubframeLeft = whole(c.SubframeLeft());
        r.SubframeTop = whole(c.SubframeTop());
        r.ExposureTime = c.ExposureTime();
        r.WidthInPixels = whole(c.WidthInPixels());
        r.HeightInPixels = whole(c.HeightInPixels());
        r.SubframeRight = whole(c.SubframeRight());
        r.SubframeBottom = whole(c.SubframeBottom());
        r.Subframe = Flag(c.Subframe());
        r.ToNewWindow = whole(c.ToNewWindow());
        r.ScreenShutter = whole(c.ScreenShutter());
        r.AutoSaveOn = c.AutoSaveOn();
        r.AutoSaveFileFormat = whole(c.AutoSaveFileFormat());
        r.ImageReduction = whole(c.ImageReduction());
        r.Series = whole(c.Series());
        r.Frame = whole(c.Frame());
        r.delay = whole(c.Delay());
        r.IsSaved = true;
    } catch (const vb::VbError& e) {
        // A failure partway may leave some fields overwritten. Clearing IsSaved keeps that mixed
        // record from being restored.
        r.IsSaved = false;
        Log(QString::fromStdString(vb::ErrorReportText(e, "frmMain sub GetCCDSoftSettings")));
    }
}

void RestoreCCDSoftSettings() {
    CCDSoftSettingsRecord& r = SavedCCDSoftSettings;
    if (ActiveCameraProgram() != CameraProgram::CCDSoft || !r.IsSaved) return;
    try {
        camera::ICCDSoftCamera& c = CCDSoftCamera();
        c.SetBinX(r.BinX);
        c.SetBinY(r.BinY);
        c.SetSubframeLeft(r.SubframeLeft);
        c.SetSubframeTop(r.SubframeTop);
        c.SetExposureTime(r.ExposureTime);
        c.SetImageReduction(r.ImageReduction);
        c.SetSubframeRight(r.SubframeRight);
        c.SetSubframeBottom(r.SubframeBottom);
        c.SetSubframe(r.Subframe != 0);
        c.SetToNewWindow(r.ToNewWindow);
        c.SetScreenShutter(r.ScreenShutter);
        c.SetAutoSaveOn(r.AutoSaveOn);
        c.SetAutoSaveFileFormat(r.AutoSaveFileFormat);
        c.SetSeries(r.Series);
        c.SetFrame(r.Frame);
        camLinkEnabled(true);
        c.SetDelay(r.delay);
        r.IsSaved = false;
    } catch (const vb::VbError& e) {
        // A failed restore is not retried: the snapshot is dropped and the next Get reads anew.
        r.IsSaved = false;
        Log(QString::fromStdString(
            vb::DeviceErrorReportText(e, "frmMain sub RestoreCCDSoftSettings")));
    }
}

void ResetImagingSoftwareSettings() {
    // Empties both snapshots, so nothing is restored until a new Get.
    SavedMaxImSettings = MaxImSettingsRecord{};
    SavedCCDSoftSettings = CCDSoftSettingsRecord{};
}
