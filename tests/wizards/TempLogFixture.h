#pragma once
// The temperature log window's and the temperature-data wizard's fixture: the guided
// procedures' System folder and main window, a simulated focuser connected, and the
// temperature log's lines as the window and the file receive them.

#include <QRegularExpression>
#include <QStringList>

#include "app/modUtilityWindows.h"
#include "common/frmUserInput.h"
#include "devices/focuser_telescope/FocuserTemperature.h"
#include "platform/sim/FocuserSim.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/win/SystemTimers.h"
#include "tests/wizards/WizardFixture.h"
#include "wizards/frmTempCompWizard.h"
#include "wizards/frmTempLog.h"

namespace wizardtest {

class TempLogFixture : public WizardFixture {
  protected:
    void SetUp() override {
        WizardFixture::SetUp();
        boolTempLogScheduled = false;
        boolClientTempCompOn = false;
        ResetLogModule();
        strLogPath = dir.filePath("logs");
        QDir().mkpath(strLogPath);
    }
    void TearDown() override {
        vb::Forms::SetModalShowHook(nullptr);
        win::KillAllTimers();
        WizardFixture::TearDown();
        boolTempLogScheduled = false;
        boolOperationRunning = false;
        boolClientTempCompOn = false;
        objTimerForm = nullptr;
        for (const std::string& id : sim::FocuserDriverIds())
            sim::FocuserDriver(id).faults.ClearAll();
        sim::FocuserDriver(sim::kOptecTcfProgId).temperatureMissing = false;
        ResetLogModule();
    }

    // The focuser of that identifier connected as its connection would.
    static void ConnectFocuser(const char* progId = sim::kFocusSimProgId) {
        strFocuserProgID = progId;
        auto focuser = vb::CreateObject<ascom::IFocuser>(progId);
        focuser->SetLink(true);
        objFocuserDriver = focuser;
        boolFocuserConnected = true;
        GetFocuserTemperature();
    }

    // The temperature log's lines without their times, oldest first.
    static QStringList TempLines() {
        QStringList lines;
        for (const QString& line : strTempLogText.split("\r\n", Qt::SkipEmptyParts))
            lines.append(line.mid(11));
        return lines;
    }
    // The samples: lines that are a temperature and nothing else.
    static int Samples() {
        static const QRegularExpression sample("^-?\\d+\\.\\d$");
        int n = 0;
        for (const QString& line : TempLines())
            if (sample.match(line).hasMatch()) ++n;
        return n;
    }
    static void Advance(double seconds) { vb::Clock::Instance().Advance(seconds * 1000); }

    // Answers the next modal prompt with text and OK (or Cancel when ok is false).
    static void AnswerPrompt(const QString& text, bool ok = true) {
        vb::Forms::SetModalShowHook([text, ok](vb::VbForm& shown) {
            auto* prompt = dynamic_cast<frmUserInput*>(&shown);
            if (!prompt) return;
            prompt->txtUserInput->SetText(text);
            (ok ? prompt->cmdOK : prompt->cmdCancel)->SetValue(true);
        });
    }

    static frmTempLog& TempLog() { return vb::Form<frmTempLog>(); }
    static frmTempCompWizard& Wizard() { return vb::Form<frmTempCompWizard>(); }
};

}  // namespace wizardtest
