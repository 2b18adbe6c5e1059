/*
 * Gives every focus test a fresh base: SetUp creates the ASCOM utility object, points the System
 * file into a per-test temporary directory and marks the main window as running normally. TearDown
 * unloads the forms, cancels pending clock callbacks and resets dialog scripts and the shared
 * focus and V-curve flags, so state set by one test does not leak into the next.
 */
#pragma once
// What the focus engine's tests share: the main window on the simulated observatory in
// virtual time, recorded log lines and pop-ups, and a temporary System file.

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include "app/frmMain.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "focus/FocusState.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/VbForm.h"
#include "tests/support/FakeServices.h"
#include "vcurve/VCurveState.h"

// googletest uses these overloads to print Qt strings in failure messages, quoted, with lists
// joined by " | ".
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << "{" << list.join(" | ").toStdString() << "}";
}

namespace focustest {

class FocusWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
        strSystemIniFile = dir.filePath("MySystem.ini");
        lngMainUnloadMode = kMainRunsNormally;
    }
    void TearDown() override {
        vb::Forms::UnloadAll();
        // The clock is a single instance, so a callback left pending would otherwise fire during a
        // later test.
        vb::Clock::Instance().CancelAll();
        vb::DialogScript::Reset();
        ResetFocusState();
        boolInternalError = false;
        boolVCurveRunning = false;
        objAscomUtil.reset();
    }

  public:
    frmMain& Main() { return vb::Form<frmMain>(); }

  protected:
    // Advance takes milliseconds: 0.6 s becomes 600.
    static void AdvanceSeconds(double s) { vb::Clock::Instance().Advance(s * 1000); }
    int LogCount(const QString& line) const { return int(services.log.count(line)); }

    kvtest::FakeServices services;
    QTemporaryDir dir;
};

}  // namespace focustest
