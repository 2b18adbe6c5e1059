#include "automation/FocusControlSettings.h"

#include <cfloat>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/frmMain.h"
#include "automation/AutomationServer.h"
#include "automation/FocusControlResults.h"
#include "common/OperationBounds.h"
#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/StoreFile.h"

namespace automation {

namespace {

struct SettingProperty {
    const char* name;
    std::function<QVariant()> get;
    std::function<void(const QVariant&)> put;
};

frmMain& Main() {
    return vb::Form<frmMain>();
}

QString Plain(double value) {
    return QString::fromStdString(vb::NumberText(value));
}

// True when the value is taken; else it is logged as ignored.
bool Takes(const char* name, bool accepted, double value) {
    if (!accepted) LogIgnored(name, Plain(value));
    return accepted;
}

double SingleOf(const std::string& text) {
    return vb::CSng(vb::CDblText(text));
}

// ---- The focus routine: keys of the active System file and the main window's controls ----

struct SystemKey {
    const char* section;
    const char* key;
    const char* defaultValue;  // what a read passes (nullptr: the key is never read here)
};

std::string Stored(const SystemKey& k) {
    return iniGetData(k.section, k.key, k.defaultValue, strSystemIniFile).toStdString();
}
// A value the file system refuses (logged and shown by iniPutData) fails the client's write
// with "Path/File access error"; the file is as it was.
void Store(const SystemKey& k, const QString& text) {
    if (!iniPutData(k.section, k.key, text, strSystemIniFile))
        vb::RaiseRuntimeError(vb::kErrPathFileAccess);
}

// Runs a write that code which does not answer makes for the client (a window's click handler,
// the settings store); true when the file system refused it (it is logged or reported there).
bool Refused(const std::function<void()>& write) {
    const uint64_t ini = RefusedIniWrites();
    const uint64_t store = win::RefusedStoreWrites();
    write();
    return RefusedIniWrites() != ini || win::RefusedStoreWrites() != store;
}

using Box = vb::VbTextBox* frmMain::*;
using Check = vb::VbCheckBox* frmMain::*;

void Show(Box box, const QString& text) {
    if (box) (Main().*box)->SetText(text);
}
void SetCheck(Check check, bool on) {
    (Main().*check)->SetValue(on ? vb::vbChecked : vb::vbUnchecked);
}
bool Checked(Check check) {
    return (Main().*check)->Value() != vb::vbUnchecked;
}

// A whole number of a System file key, 16 bits or (wide) 32; a write from lowest to highest
// stores the key and shows the number in the box, when there is one.
SettingProperty SystemWhole(const char* name, SystemKey key, bool wide, int64_t lowest,
                            int64_t highest, Box box = nullptr) {
    return {name,
            [key, wide] {
                const std::string text = Stored(key);
                return QVariant(wide ? vb::CLngText(text) : int(vb::CIntText(text)));
            },
            [name, key, lowest, highest, box](const QVariant& v) {
                const int64_t n = v.toLongLong();
                if (!Takes(name, n >= lowest && n <= highest, double(n))) return;
                Store(key, QString::number(n));
                Show(box, QString::number(n));
            }};
}

// A single of a System file key; a write of more than 0 that a single holds (within the range,
// for a key that has one) stores the key and shows the value in the box, both as the text of
// the value widened to double precision.
SettingProperty SystemSingle(const char* name, SystemKey key, Box box,
                             const kvlimits::Range* range = nullptr) {
    return {name, [key] { return QVariant(SingleOf(Stored(key))); },
            [name, key, box, range](const QVariant& v) {
                const double written = v.toDouble();
                if (!Takes(name,
                           written > 0 && written <= FLT_MAX &&
                               (!range || kvlimits::InRange(*range, written)),
                           written))
                    return;
                const auto value = static_cast<float>(written);
                const QString text = Plain(static_cast<double>(value));
                Store(key, text);
                Show(box, text);
            }};
}

// The number at the start of a convergence box, rounded to a whole number (32 bits) or not;
// a write shows it in the box and stores it under the key that the focus run reads.
SettingProperty Convergence(const char* name, Box box, SystemKey key, bool whole,
                            const std::function<bool(double)>& accepts) {
    return {name,
            [box, whole] {
                const double value = vb::Val((Main().*box)->Text().toStdString());
                return whole ? QVariant(vb::CLng(value)) : QVariant(value);
            },
            [name, box, key, accepts](const QVariant& v) {
                const double value = v.toDouble();
                if (!Takes(name, accepts(value), value)) return;
                Show(box, Plain(value));
                Store(key, Plain(value));
            }};
}

// A check box of the main window; its click handler stores its key when the value changes.
// A value the file system refuses fails the client's write with "Path/File access error"; the
// box is set back, so that it shows what the file holds and the same write tries again.
void PutCheck(Check check, bool on) {
    const bool was = Checked(check);
    if (!Refused([&] { SetCheck(check, on); })) return;
    SetCheck(check, was);
    vb::RaiseRuntimeError(vb::kErrPathFileAccess);
}
SettingProperty CheckBox(const char* name, Check check) {
    return {name, [check] { return QVariant(Checked(check)); },
            [check](const QVariant& v) { PutCheck(check, v.toBool()); }};
}

// The focus run counts convergence samples and steps in 16 bits: a larger count would stop
// every later run at its start.
bool ConvergenceCount(double value) {
    return value >= 0 && value <= INT16_MAX;
}

std::vector<SettingProperty> FocusRoutineProperties() {
    const SystemKey centralWidth{"Config", "CCDCentralRegionWidthPercent", "75"};
    const SystemKey centralEnable{"Config", "CCDCentralRegionEnable", "0"};
    const SystemKey returnToStart{"Config", "FocusRoutineReturnToStartPositionEnable", "1"};
    return {
        SystemWhole("CCDCentralRegionWidthPercent", centralWidth, false, 0, 100),
        {"CCDCentralRegionEnable", [=] { return QVariant(vb::CBoolText(Stored(centralEnable))); },
         [=](const QVariant& v) { Store(centralEnable, v.toBool() ? "1" : "0"); }},
        {"FocusRoutineReturnToStartPositionEnable",
         [=] { return QVariant(vb::CBoolText(Stored(returnToStart))); },
         [](const QVariant& v) { PutCheck(&frmMain::chkReturnFocusPos, v.toBool()); }},
        SystemWhole("FailAttempts", {"User", "FocusRoutineFailAttempts", "3"}, false, 1, INT16_MAX,
                    &frmMain::txtFailAttempts),
        SystemWhole("FailTimer", {"User", "FocusRoutineFailTimer", "5"}, false, 1, INT16_MAX,
                    &frmMain::txtFailTimer),
        SystemSingle("FocusRoutineMaxHFD", {"Config", "FocusRoutineMaxHFD", "6"},
                     &frmMain::txtMaxHFD),
        SystemSingle("FocusRoutineFailTimer", {"Config", "FocusRoutineFailTimer", "6"},
                     &frmMain::txtFailTimer),
        SystemWhole("FocusRoutineFailAttempts", {"Config", "FocusRoutineFailAttempts", "6"}, false,
                    1, INT16_MAX, &frmMain::txtFailAttempts),
        SystemSingle("DimStarDetectionExposureMultiplier",
                     {"Config", "DimStarDetectionExposureMultiplier", "2"},
                     &frmMain::txtExposureMultiplier),
        CheckBox("DimStarDetectionEnable", &frmMain::chkDimStarEnable),
        SystemWhole("DimStarDetectionMinimumFlux",
                    {"Config", "DimStarDetectionMinimumFlux", "20000"}, true, 1, INT32_MAX,
                    &frmMain::txtMinFlux),
        // The longest exposure of the dim-star lengthening, as the focus exposure's.
        SystemSingle("DimStarDetectionMaximumExposure",
                     {"Config", "DimStarDetectionMaximumExposure", "32"},
                     &frmMain::txtMaxDimStarExposure, &kvlimits::kDimStarMaximumExposure),
        {"Exposure",
         [] { return QVariant(vb::CDblText(Main().txtExposure->Text().toStdString())); },
         [](const QVariant& v) {
             // Below 0.005 s the box's two decimals would show an exposure of no time; beyond
             // the longest exposure the camera would hold every operation.
             const double seconds = v.toDouble();
             if (!Takes("Exposure", kvlimits::InRange(kvlimits::kFocusExposure, seconds), seconds))
                 return;
             Main().txtExposure->SetText(QString::fromStdString(vb::Format(seconds, "0.00")));
         }},
        CheckBox("FocusConvergenceEnable", &frmMain::chkFocusConvergenceEnable),
        Convergence("FocusConvergenceSamples", &frmMain::txtConvergenceSamples,
                    {"Config", "FocusConvergenceSamples", nullptr}, true, ConvergenceCount),
        // The focus run reads the skew as a single: a value beyond its range would stop every
        // later run at its start.
        Convergence("FocusConvergenceSkew", &frmMain::txtMaxSkew,
                    {"Config", "FocusConvergenceMaxSkew", nullptr}, false,
                    [](double skew) { return skew >= -FLT_MAX && skew <= FLT_MAX; }),
        Convergence("FocusConvergenceSteps", &frmMain::txtConvergenceSteps,
                    {"Config", "FocusConvergenceSteps", nullptr}, true, ConvergenceCount),
    };
}

// ---- AcquireStar and the plot switches: program settings ----

std::string Setting(const char* name, const char* defaultValue) {
    return Services().GetProfileValue(name, defaultValue).toStdString();
}

// An open AcquireStar settings window is unloaded first: its unload saves its fields, so what
// the user changed there is stored before the client's value overwrites its own setting.
void StoreAcquireSetting(const char* name, const QString& text) {
    if (vb::Forms::IsLoaded("frmAcquireStarSetup"))
        vb::Forms::Find("frmAcquireStarSetup")->Unload();
    focuscontrol::SaveProgramSetting(name, text);
}

SettingProperty AcquireFlag(const char* name, const char* setting) {
    return {name, [setting] { return QVariant(vb::CBoolText(Setting(setting, "0"))); },
            [setting](const QVariant& v) { StoreAcquireSetting(setting, v.toBool() ? "1" : "0"); }};
}

enum class Kind { Integer, Single, Double };

// A number of an AcquireStar setting: a write that the setting accepts is stored formatted.
// A setting with a range reads back brought into it (a hand-edited or damaged store), logged,
// once its text has converted and before a whole number is rounded into its 16 bits, so that
// no stored number of such a setting overflows.
SettingProperty AcquireNumber(const char* name, const char* setting, const char* defaultValue,
                              Kind kind, const char* pattern,
                              const std::function<bool(double)>& accepts,
                              const kvlimits::Range* range = nullptr) {
    return {name,
            [setting, defaultValue, kind, range] {
                const std::string text = Setting(setting, defaultValue);
                const auto bounded = [&](double value) {
                    return range ? BoundedValue(QString("Setting ") + setting, value, *range)
                                 : value;
                };
                switch (kind) {
                    case Kind::Integer:
                        return QVariant(int(vb::CInt(bounded(vb::CDblText(text)))));
                    case Kind::Single:
                        return QVariant(SingleOf(text));
                    case Kind::Double:
                        break;
                }
                return QVariant(bounded(vb::CDblText(text)));
            },
            [name, setting, pattern, accepts](const QVariant& v) {
                const double value = v.toDouble();
                if (!Takes(name, accepts(value), value)) return;
                StoreAcquireSetting(setting, QString::fromStdString(vb::Format(value, pattern)));
            }};
}

SettingProperty PlotSwitch(const char* name) {
    return {name, [name] { return QVariant(vb::CBoolText(Setting(name, "False"))); },
            [name](const QVariant& v) {
                focuscontrol::SaveProgramSetting(name, v.toBool() ? "True" : "False");
            }};
}

std::vector<SettingProperty> AcquireStarProperties() {
    return {
        AcquireFlag("AcquireStarReturnSlewEnable", "AcquireReturnSlewEnable"),
        AcquireFlag("AcquireStarZenithEnable", "AcquireZenithEnable"),
        AcquireFlag("AcquireStarSolveEnable", "AcquireSolveEnable"),
        AcquireFlag("AcquireStarMeridianCrossEnable", "AcquireMeridianCrossEnable"),
        AcquireFlag("AcquireStarFinalPointingUpdate", "AcquireFinalPointingUpdate"),
        AcquireFlag("AcquireStarSpiralSearchEnable", "AcquireSpiralSearchEnable"),
        AcquireFlag("AcquireStarAllowSyncEnable", "AcquireAllowSyncEnable"),
        // No setting behind it: always False, and a write changes nothing.
        {"AcquireStarAutoCenterStarEnable", [] { return QVariant(false); }, [](const QVariant&) {}},
        {"AcquireStarCenterMethod",
         [] { return QVariant(int(vb::CIntText(Setting("AcquireCenterStarMethod", "0")))); },
         [](const QVariant& v) {
             const int method = v.toInt();
             StoreAcquireSetting("AcquireCenterStarMethod",
                                 method == 0 ? "0" : (method == 1 ? "1" : "2"));
         }},
        AcquireNumber(
            "AcquireStarReturnSlewError", "AcquirePositionReturnSlewError", "60", Kind::Double,
            "0.00",
            [](double arcmin) {
                return arcmin > 0 && kvlimits::InRange(kvlimits::kReturnSlewError, arcmin);
            },
            &kvlimits::kReturnSlewError),
        // Stored in whole seconds: below 0.5 s that would be a pointing exposure of no time.
        AcquireNumber(
            "AcquireStarSolveExposure", "AcquireSolveExposure", "15", Kind::Double, "0",
            [](double seconds) {
                return seconds >= 0.5 && kvlimits::InRange(kvlimits::kPointingExposure, seconds);
            },
            &kvlimits::kPointingExposure),
        // A client's write settles for at least a second.
        AcquireNumber(
            "AcquireStarSettleTime", "AcquireSettleTime", "5", Kind::Integer, "0",
            [](double seconds) {
                return seconds > 0 && kvlimits::InRange(kvlimits::kSettleTime, seconds);
            },
            &kvlimits::kSettleTime),
        {"AcquireStarEnable", [] { return QVariant(Checked(&frmMain::chkAcquireEnable)); },
         [](const QVariant& v) {
             // As a check box of the focus routine: a refused value is set back and fails.
             const bool was = Checked(&frmMain::chkAcquireEnable);
             if (!Refused([&] { Main().SetAcquireEnableWithoutWait(v.toBool()); })) return;
             Main().SetAcquireEnableWithoutWait(was);
             vb::RaiseRuntimeError(vb::kErrPathFileAccess);
         }},
        AcquireNumber(
            "AcquireStarMinAltitude", "AcquireMinAltitude", "45", Kind::Double, "#0.0",
            [](double degrees) {
                return degrees > 0 && kvlimits::InRange(kvlimits::kMinAltitude, degrees);
            },
            &kvlimits::kMinAltitude),
        AcquireNumber("AcquireStarMinSlew", "AcquireMinSlew", "1", Kind::Single, "#0.00",
                      [](double) { return true; }),
        PlotSwitch("ShowFocusPlot"),
        PlotSwitch("ShowFocusHistogram"),
    };
}

const std::vector<SettingProperty>& Properties() {
    static const std::vector<SettingProperty> all = [] {
        std::vector<SettingProperty> list = FocusRoutineProperties();
        for (SettingProperty& p : AcquireStarProperties()) list.push_back(std::move(p));
        return list;
    }();
    return all;
}

const SettingProperty& Find(const QString& name) {
    for (const SettingProperty& p : Properties())
        if (name == p.name) return p;
    throw std::logic_error("no settings property " + name.toStdString());
}

}  // namespace

namespace focuscontrol {

QStringList SettingProperties() {
    QStringList names;
    for (const SettingProperty& p : Properties()) names << p.name;
    return names;
}

QVariant GetSetting(const QString& property) {
    return Find(property).get();
}

void PutSetting(const QString& property, const QVariant& value) {
    Find(property).put(value);
}

void SaveProgramSetting(const char* name, const QString& text) {
    if (Refused([&] { Services().SaveProfileValue(name, text); }))
        vb::RaiseRuntimeError(vb::kErrPathFileAccess);
}

}  // namespace focuscontrol

void InstallFocusControlSettings() {
    for (const SettingProperty& p : Properties()) {
        InstallMemberBody("FocusControl", std::string("get_") + p.name,
                          [get = p.get](MemberCall&) { return get(); });
        InstallMemberBody("FocusControl", std::string("put_") + p.name,
                          [put = p.put](MemberCall& call) {
                              put(call.arguments.value(0));
                              return QVariant();
                          });
    }
}

}  // namespace automation
