#pragma once
// The guided procedures' fixture: a System folder in the test's own folder (also the data
// folder) holding MySystem.ini, with the convergence test on and two profile records, and
// Simulator.ini; the main window loaded bare with MySystem active; the V-curve window's Run
// and the main window's Focus answer from stand-ins, so that a wizard's run takes no time.

#include <gtest/gtest.h>

#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <string>

#include "app/frmMain.h"
#include "app/modUtilitySystem.h"
#include "common/ProgramState.h"
#include "common/modFile_IO.h"
#include "common/modLog.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "devices/camera/modComponents.h"
#include "devices/focuser_telescope/FocuserLink.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "focus/FocusState.h"
#include "platform/ascom/Util.h"
#include "platform/sim/Simulator.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Wait.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestFiles.h"
#include "vcurve/VCurveState.h"
#include "vcurve/frmProfile.h"
#include "vcurve/frmVCurve.h"

namespace wizardtest {

inline const char* kRecord1 =
    "Y 2026/03/10 21:00:00 10.00 -0.100000 0.120000 0.0000 0.0000 3 4 first";
inline const char* kRecord2 = "Y 2026/03/12 21:00:00 12.00 -0.200000 0.140000 0.0000 0.0000 5 6 ";

// Services that can act when a log line is written.
class HookedServices : public kvtest::FakeServices {
  public:
    void AddToLog(const QString& text) override {
        FakeServices::AddToLog(text);
        if (onLog) onLog(text);
    }
    void SetStopRequested(bool requested) override {
        FakeServices::SetStopRequested(requested);
        if (onStopRequest) onStopRequest(requested);
    }
    std::function<void(const QString&)> onLog;
    std::function<void(bool)> onStopRequest;
};

class WizardFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        sim::RegisterComponents();
        sim::ResetObservatory();
        vb::DialogScript::SetScripted(true);
        vb::DialogScript::Reset();
        vb::ResetBeepCount();
        lngMainUnloadMode = kMainRunsNormally;
        strDataFolder = dir.path();
        strSystemPath = dir.path() + "/";
        strLogPath = dir.filePath("logs");
        strImagePath = dir.filePath("images");
        strImagingSoftware = "MaxIm";
        MakeSystem("MySystem.ini", true);
        MakeSystem("Simulator.ini", true);
        Activate("MySystem.ini");
        services.settings["UseMaxImRoboFocusDriver"] = "False";
        StubRuns(true, true);
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << services.log.join("\n").toStdString() << "\n";
        vb::Forms::UnloadAll();
        vb::Clock::Instance().CancelAll();
        vb::DialogScript::Reset();
        ResetFocuserLink();
        ResetCameraLink();
        sim::ResetObservatory();
        ResetFocusState();
        ResetVCurveState();
        boolSimulationMode = false;
        boolTCFTempCompOff = false;
        strFocuserProgID.clear();
        strSystemIniFile.clear();
        objAscomUtil.reset();
    }

    // A System file from the template, the convergence test as given, with two records.
    void MakeSystem(const QString& name, bool convergence) {
        QFile::remove(strSystemPath + name);
        EnsureSystemFile(strSystemPath, name);
        iniPutData("Config", "FocusConvergenceEnable", convergence ? "1" : "0",
                   strSystemPath + name);
        QByteArray bytes = kvtest::ReadBytes(strSystemPath + name);
        bytes += QByteArray(kRecord1) + "\r\n" + kRecord2 + "\r\n";
        kvtest::WriteBytes(strSystemPath + name, bytes);
    }
    // Makes the file the active System as the program's start would, and settles it in its
    // saved form so that the main window's next save writes what is there.
    void Activate(const QString& name) {
        strSystemFileName = name;
        strSystemName = GetBaseFileName(name);
        services.settings["System Path"] = strSystemPath;
        services.settings["System Name"] = strSystemFileName;
        Main().Show();
        Main().boolFormLoaded = false;
        GetSystemData(strSystemPath, strSystemFileName);
        Main().boolFormLoaded = true;
        SaveSystemData(strSystemPath, strSystemFileName);
        Main().boolSystemChanged = false;
    }

    // The V-curve window's Run and the main window's Focus as stand-ins.
    void StubRuns(bool vcurveOk, bool focusDone) {
        V().cmdStartVSequence->OnClick([this, vcurveOk] {
            ++vcurveRuns;
            if (onRun) onRun();
            boolVCurveRunOK = vcurveOk;
        });
        Main().cmdExpose2->OnClick([this, focusDone] {
            ++focusRuns;
            boolVCurveSequenceDone = focusDone;
        });
    }

    // Every file of the System folder, by name.
    QMap<QString, QByteArray> Files() const {
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            files[name] = kvtest::ReadBytes(dir.filePath(name));
        return files;
    }
    // "" when both sets hold the same files byte for byte, else the first difference.
    static std::string Difference(const QMap<QString, QByteArray>& want,
                                  const QMap<QString, QByteArray>& got) {
        if (want.keys() != got.keys())
            return "files " + got.keys().join(",").toStdString() + " instead of " +
                   want.keys().join(",").toStdString();
        for (const QString& name : want.keys()) {
            if (want[name] == got[name]) continue;
            const QList<QByteArray> a = want[name].split('\n'), b = got[name].split('\n');
            for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
                const QByteArray x = a.value(i), y = b.value(i);
                if (x != y)
                    return name.toStdString() + " line " + std::to_string(i + 1) + ": '" +
                           y.trimmed().toStdString() + "' instead of '" +
                           x.trimmed().toStdString() + "'";
            }
        }
        return "";
    }
    QString Setting(const QString& file, const char* key) const {
        return iniGetData("Config", key, "<absent>", strSystemPath + file);
    }
    bool Logged(const QString& line) const { return services.log.contains(line); }
    // Every text box, check box, option button and command button of a window, by name,
    // with whether it is enabled.
    static std::map<QString, bool> States(vb::VbForm& window) {
        std::map<QString, bool> states;
        for (QWidget* w : window.findChildren<QWidget*>())
            if (qobject_cast<vb::VbTextBox*>(w) || qobject_cast<vb::VbCheckBox*>(w) ||
                qobject_cast<vb::VbOptionButton*>(w) || qobject_cast<vb::VbCommandButton*>(w))
                states[w->objectName() + "#" + QString::number(quintptr(w))] = w->isEnabled();
        return states;
    }
    // "" when the states are the same, else the controls that differ.
    static std::string StateChanges(const std::map<QString, bool>& want,
                                    const std::map<QString, bool>& got) {
        std::string changes;
        for (const auto& [name, enabled] : want) {
            const auto it = got.find(name);
            if (it == got.end() || it->second != enabled)
                changes += name.section('#', 0, 0).toStdString() +
                           (enabled ? " disabled; " : " enabled; ");
        }
        return changes;
    }

  public:
    // The window as the user sees it, into $KV_WIZARD_SHOTS when that is set.
    static void Shot(QWidget& window, const QString& name) {
        const QString folder = qEnvironmentVariable("KV_WIZARD_SHOTS");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        vb::DoEvents();
        window.grab().save(QDir(folder).filePath(name + ".png"));
    }
    static frmMain& Main() { return vb::Form<frmMain>(); }
    static frmVCurve& V() { return vb::Form<frmVCurve>(); }

  protected:
    HookedServices services;
    QTemporaryDir dir;
    int vcurveRuns = 0, focusRuns = 0;
    std::function<void()> onRun;
};

}  // namespace wizardtest
