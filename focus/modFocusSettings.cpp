/*
 * Reads the focus engine's settings. Each System-file getter fetches its text through iniGetData
 * with the given default and converts it, raising Type mismatch when the text is no number. The
 * ranged getter is the exception: it clamps the value or falls back, and logs the value it used.
 * Box numbers are parsed with the program's decimal separator, and the exposure box is bounded in
 * place before an operation reads it.
 */
#include "focus/modFocusSettings.h"

#include <cmath>

#include "app/frmMain.h"
#include "common/OperationBounds.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "focus/FocusState.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "starmeasure/core/modHFR.h"

namespace {

QString SystemText(const char* section, const char* key, const char* defaultValue) {
    return iniGetData(section, key, defaultValue, strSystemIniFile);
}

// A failed conversion raises error 13 instead of returning 0, so a damaged value cannot silently
// become zero.
double NumberOf(const QString& text) {
    double v = 0;
    if (!SystemFileNumber(text, v)) vb::RaiseRuntimeError(vb::kErrTypeMismatch);
    return v;
}

}  // namespace

int16_t SystemInt(const char* section, const char* key, const char* defaultValue) {
    return vb::CInt(NumberOf(SystemText(section, key, defaultValue)));
}
int32_t SystemLong(const char* section, const char* key, const char* defaultValue) {
    return vb::CLng(NumberOf(SystemText(section, key, defaultValue)));
}
double SystemNumber(const char* section, const char* key, const char* defaultValue) {
    return NumberOf(SystemText(section, key, defaultValue));
}
double SystemNumberInRange(const char* section, const char* key, const char* defaultValue,
                           const kvlimits::Range& range) {
    const QString text = SystemText(section, key, defaultValue);
    // Starts as NaN, not 0, and the conversion's result is ignored, so the range check below alone
    // decides what is used.
    double value = std::nan("");
    SystemFileNumber(text, value);
    if (kvlimits::InRange(range, value)) return value;
    const double used = kvlimits::IntoRange(range, value);
    LogBroughtIntoRange(QString("System file ") + key, text.trimmed(), range,
                        QString::fromStdString(vb::NumberText(used)));
    return used;
}
bool SystemBool(const char* section, const char* key, const char* defaultValue) {
    const QString text = SystemText(section, key, defaultValue).trimmed();
    if (text.compare("True", Qt::CaseInsensitive) == 0) return true;
    if (text.compare("False", Qt::CaseInsensitive) == 0) return false;
    // Any other text must be a number: "2" gives true, "0" false, and "yes" raises 13.
    return NumberOf(text) != 0;
}

void ReadCentralRegionSettings() {
    boolCCDCentralRegionEnable = SystemNumber("Config", "CCDCentralRegionEnable", "0") != 0;
    sngCCDCentralRegionFraction =
        static_cast<float>(SystemNumber("Config", "CCDCentralRegionWidthPercent", "75") / 100);
    boolUseCentralRegion = boolCCDCentralRegionEnable;
    sngCentralRegionFraction = sngCCDCentralRegionFraction;
}

double BoxNumber(const QString& text) {
    // An empty separator falls back to '.', and only the first character of a longer one is used.
    const char separator = strDecimalSeparator.isEmpty() ? '.' : strDecimalSeparator[0].toLatin1();
    return vb::CDblText(text.toStdString(), separator);
}

void BoundFocusExposure() {
    frmMain& m = vb::Form<frmMain>();
    // The text is kept before bounding so the log shows both old and new values; nothing is logged
    // when BoundExposureBox returns false.
    const QString held = m.txtExposure->Text();
    if (m.BoundExposureBox())
        LogBroughtIntoRange("Exposure", held, kvlimits::kFocusExposure, m.txtExposure->Text());
}
