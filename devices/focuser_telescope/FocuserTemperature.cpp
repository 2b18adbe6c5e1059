/*
 * Reads the focuser's temperature through the linked driver or the RoboFocus control program, and
 * turns each driver's no-reading answer and any read error into NaN. From that it sets the main
 * window's display and boolTemperatureAvailable. TcfCompensationBracket pairs the TCF switch-off
 * with the switch-on, so boolTCFTempCompOff is set before the first and cleared after the second,
 * even when the switch-on raises.
 */
#include "devices/focuser_telescope/FocuserTemperature.h"

#include <cmath>

#include "devices/focuser_telescope/FocuserConnection.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "platform/vb/core/VbFormat.h"

using namespace focuserlink;

bool boolTCFTempCompOff = false;
bool boolClientTempCompOn = false;

namespace {

// What the drivers answer when they have no temperature.
constexpr double kTcfNoTemperature = ascom::kTcfNoTemperature;
constexpr double kRoboFocusNoTemperature = ascom::kRoboFocusNoTemperature;

// The main window's temperature box and the two menus that need a temperature.
void ShowTemperature(const QString& text, bool available) {
    if (auto* box = WindowControl<vb::VbTextBox>("frmMain", "txtTemperature")) {
        box->SetText(text);
        box->SetEnabled(available);
    }
    for (const char* menu : {"mnuTempLog", "mnuTempComp"})
        if (auto* item = WindowControl<vb::VbMenu>("frmMain", menu)) item->SetEnabled(available);
}

// The reading, or NaN when the focuser says it has none.
double ReadTemperature() {
    // Only the TCF's identifier has a no-reading value tested; any other driver's answer passes
    // through unchanged.
    if (!IsRoboFocusProgId()) {
        const double t = Driver().Temperature();
        if (strFocuserProgID == kOptecTcfProgId && t == kTcfNoTemperature) return NAN;
        return t;
    }
    // Through MaxIm's RoboFocus driver the answer goes out untested; only the control program's
    // answer is compared with its no-reading value.
    if (UsesMaxImRoboFocusDriver()) return Driver().Temperature();
    const double t = RoboFocusControl().getTemperature();
    return t == kRoboFocusNoTemperature ? NAN : t;
}

bool IsConnectedTcf() {
    return strFocuserProgID == kOptecTcfProgId && boolFocuserConnected;
}

}  // namespace

float GetFocuserTemperature() {
    double t = NAN;
    try {
        t = ReadTemperature();
    } catch (const vb::VbError&) {
        t = NAN;
    }
    if (std::isnan(t)) {
        boolTemperatureAvailable = false;
        ShowTemperature("N/A", false);
        return kNoFocuserTemperature;
    }
    // Narrowed before formatting, so the box shows the value the caller gets: 12.34 shows as 12.3.
    const float value = static_cast<float>(t);
    ShowTemperature(QString::fromStdString(vb::Format(value, "##0.0")), true);
    boolTemperatureAvailable = true;
    return value;
}

void FocuserTempCompOff() {
    if (!IsConnectedTcf()) return;
    // With a client's compensation on, the driver's TempComp is switched only when the driver
    // reports it has one, and the link is left alone.
    if (boolClientTempCompOn) {
        if (Driver().TempCompAvailable()) Driver().SetTempComp(false);
        return;
    }
    // The link is opened only when the query without an argument answers False.
    if (!FocuserCommPortLink()) FocuserCommPortLink(true);
}

void FocuserTempCompOn() {
    if (!IsConnectedTcf()) return;
    if (boolClientTempCompOn) {
        if (Driver().TempCompAvailable()) Driver().SetTempComp(true);
        return;
    }
    if (FocuserCommPortLink())
        objFocuserDriver = vb::CreateObject<ascom::IFocuser>(strFocuserProgID.toStdString());
}

TcfCompensationBracket::TcfCompensationBracket(bool tcf) {
    if (!tcf) return;
    // Both are set before the switch-off. A constructor that throws gets no destructor, so the
    // catch below runs the switch-on and clears the flag before rethrowing.
    open_ = true;
    boolTCFTempCompOff = true;
    try {
        FocuserTempCompOff();
    } catch (...) {
        CloseQuietly();
        throw;
    }
}

TcfCompensationBracket::~TcfCompensationBracket() {
    CloseQuietly();
}

void TcfCompensationBracket::Close() {
    if (!open_) return;
    // Cleared first, so a later Close or the destructor does not switch on twice.
    open_ = false;
    // The local's destructor clears the flag on leaving, whether FocuserTempCompOn returns or
    // raises.
    struct Closed {
        ~Closed() { boolTCFTempCompOff = false; }
    } closed;
    FocuserTempCompOn();
}

void TcfCompensationBracket::CloseQuietly() {
    try {
        Close();
    } catch (...) {
    }
}
