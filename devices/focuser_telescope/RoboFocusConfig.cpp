/*
 * Compares the RoboFocus control program's step size and maximum travel with the System file's
 * [Config] values. A value not yet recorded is taken from the control program; a recorded one that
 * differs is pushed back to it. The backlash direction is aligned with the main window's In/Out
 * option. Every entry returns at once while boolVerifyRoboFocusConfig is False. The checks log
 * their failures, CompareInOut reports through the focuser error path, and the saves raise.
 */
#include "devices/focuser_telescope/RoboFocusConfig.h"

#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "platform/vb/core/VbMath.h"

using namespace focuserlink;

bool boolVerifyRoboFocusConfig = false;

namespace {

constexpr const char* kStepSizeKey = "RoboFocusStepSize";
constexpr const char* kTravelKey = "RoboZarozUviTravel";
// iniGetData answers this for a key that is absent, so both checks read it as -1, not recorded.
constexpr const char* kNotRecorded = "-1";
// The control program's answer when it has no maximum travel.
constexpr int32_t kNoMaxTravel = -1;
// How long the backlash-direction messages stay up, seconds.
constexpr double kDirectionMessageSeconds = 5;

void Log(const QString& text) {
    Services().AddToLog(text);
}

QString ConfigValue(const char* key) {
    return iniGetData("Config", key, kNotRecorded, strSystemIniFile);
}
void PutConfigValue(const char* key, int32_t value) {
    iniPutData("Config", key, QString::number(value), strSystemIniFile);
}

// What a failed check logs: more while a focuser is connected.
void LogCheckFailed(const char* first) {
    // Without a connected focuser only the on-line hint is logged, not the line passed in.
    if (boolFocuserConnected) {
        Log(first);
        Log("Verify that RoboFocus is on-line");
        Log("Verify that settings are correct");
    } else {
        Log("Verify that RoboFocus is on-line");
    }
}

bool OptionSelected(const char* name) {
    auto* option = WindowControl<vb::VbOptionButton>("frmMain", name);
    return option && option->Value();
}

// The saves and CompareInOut need UsesRoboFocusControlProgram; the two checks only require that
// MaxIm's driver is not in use.
bool Acts() {
    return boolVerifyRoboFocusConfig && UsesRoboFocusControlProgram();
}

}  // namespace

void CheckRoboFocusStepSize() {
    if (UsesMaxImRoboFocusDriver() || !boolVerifyRoboFocusConfig) return;
    try {
        const int16_t actual = RoboFocusControl().getStepSize();
        // The stored text is read as a 16-bit integer. At -1 the control program's value is
        // written to the System file and the control program is left unchanged.
        const int16_t recorded = vb::CIntText(ConfigValue(kStepSizeKey).toStdString());
        if (recorded == -1) {
            PutConfigValue(kStepSizeKey, actual);
        } else if (recorded != actual) {
            // The System file's value wins.
            Log("Step size does not match RoboFocus Control Panel!");
            Log("Adjusting setting to " + QString::number(recorded));
            // Example: control program 8, System file 4 gives both log lines, and the control
            // program is set to 4.
            RoboFocusControl().setStepSize(recorded);
        }
    } catch (const vb::VbError&) {
        LogCheckFailed("Error in RoboFocus step size!");
    }
}

void CheckRoboFocusTravel() {
    if (UsesMaxImRoboFocusDriver() || !boolVerifyRoboFocusConfig) return;
    try {
        const int32_t actual = RoboFocusControl().getMaxTravel();
        // A control program with no maximum travel leaves both sides untouched.
        if (actual == kNoMaxTravel) return;
        const int32_t recorded = vb::CLngText(ConfigValue(kTravelKey).toStdString());
        if (recorded == -1) {
            PutConfigValue(kTravelKey, actual);
        } else if (recorded != actual) {
            Log("Max Travel does not match RoboFocus Control Panel!");
            Log("Adjusting setting to " + QString::number(recorded));
            RoboFocusControl().setMaxTravel(recorded);
        }
    } catch (const vb::VbError&) {
        // Any error, the setter's included, lands here and is only logged.
        LogCheckFailed("Error in RoboFocus RoboFocus maxTravel!");
    }
}

void SaveRoboFocusStepSize() {
    if (!Acts()) return;
    // There is no try here, so an error of the read or the write reaches the caller.
    PutConfigValue(kStepSizeKey, RoboFocusControl().getStepSize());
}

void SaveRoboFocusTravel() {
    if (!Acts()) return;
    PutConfigValue(kTravelKey, RoboFocusControl().getMaxTravel());
}

void CompareInOut() {
    if (!Acts()) return;
    try {
        // The answer is either a state (not connected, not set) or a direction. Only a direction
        // opposite to the selected option is changed, and only then is there a pause.
        const int16_t direction = RoboFocusControl().getBacklashDirection();
        if (direction == ascom::kRoboFocusNotConnected) {
            Log("RoboFocus not connected");
            Services().ShowPopupMessage("RoboFocus not connected", kDirectionMessageSeconds);
        } else if (direction == ascom::kRoboFocusBacklashNotSet) {
            Log("RoboFocus Backlash Direction not set");
            Services().ShowPopupMessage("Set RoboFocus Backlash Direction",
                                        kDirectionMessageSeconds);
        } else if (direction == ascom::kRoboFocusBacklashIn && OptionSelected("optOut")) {
            RoboFocusControl().setBacklashDirection(ascom::kRoboFocusBacklashOut);
            PauseWithDoEvents();
        } else if (direction == ascom::kRoboFocusBacklashOut && OptionSelected("optIn")) {
            RoboFocusControl().setBacklashDirection(ascom::kRoboFocusBacklashIn);
            PauseWithDoEvents();
        }
    } catch (const vb::VbError& e) {
        ReportFocuserError(
            e, {"Focuser link failed: Sub CompareInOut", "modComponents Sub CompareInOut"});
    }
}
