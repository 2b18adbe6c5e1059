// The log window: what it shows of the log, its menus, and its place and size kept in the
// settings.

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>

#include "app/frmLog.h"
#include "common/ProgramState.h"
#include "common/modLog.h"
#include "common/modUtility.h"
#include "platform/vb/Clock.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "tests/support/FakeServices.h"

namespace {

class LogWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        lngMainUnloadMode = kMainRunsNormally;
        OpenLogFile(dir.path());
    }
    void TearDown() override {
        vb::Forms::UnloadAll();
        ResetLogModule();
        lngMainUnloadMode = 0;
    }
    static frmLog& Window() { return vb::Form<frmLog>(); }
    QByteArray FileText() const {
        QFile f(strLogFileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    kvtest::FakeServices services;
};

}  // namespace

TEST_F(LogWindow, ShowsTheLast30000CharactersAndClearEmptiesOnlyWindowAndMemory) {
    for (int i = 0; i < 400; ++i)
        AddToLog(QString("Sample %1  HFD 4.52  position 12034").arg(i) + QString(30, '.'));
    Window().Show();
    Window().txtLog->SetText(strLogText);  // the Log button puts the whole text in
    EXPECT_EQ(Window().txtLog->Text(), strLogText);
    AddToLog("Focusing Completed");
    ASSERT_GT(strLogText.size(), 30000);
    EXPECT_EQ(Window().txtLog->Text(), strLogText.right(30000));

    Window().mnuFilesClear->Click();
    EXPECT_EQ(Window().txtLog->Text(), "");
    EXPECT_EQ(strLogText, "");
    AddToLog("after clearing");
    EXPECT_EQ(Window().txtLog->Text(), "\r\n21:00:00   after clearing");
    EXPECT_EQ(FileText().count("\r\n"), 402);  // the file keeps every line

    // The menu bar takes the top of the window; the text box sits below it.
    EXPECT_GT(Window().MenuBar()->height(), 0);
    EXPECT_EQ(Window().txtLog->y(), Window().MenuBar()->height() + vb::PixelsFromTwipsY(75));

    Window().mnuSetOnTop->Click();
    EXPECT_TRUE(Window().mnuSetOnTop->Checked());
    EXPECT_TRUE(Window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    Window().grab().save(QString(::testing::TempDir().c_str()) + "log-window.png");
    Window().mnuFilesClose->Click();
    EXPECT_FALSE(IsFormLoaded("frmLog"));
}

TEST_F(LogWindow, ItsPlaceAndSizeAreKeptAndRestored) {
    services.settings["LogTop"] = "600";
    services.settings["LogLeft"] = "900";
    services.settings["LogHeight"] = "5000";
    services.settings["LogWidth"] = "4000";
    Window().Show();
    EXPECT_NEAR(Window().Top(), 600, 15);
    EXPECT_NEAR(Window().Left(), 900, 15);
    EXPECT_NEAR(Window().Height(), 5000, 15);
    EXPECT_NEAR(Window().Width(), 4000, 15);

    Window().Move(1200, 1500, 3000, 2000);  // too small: held at 3500 high, 3000 wide
    EXPECT_NEAR(Window().Height(), 3500, 15);
    EXPECT_NEAR(Window().Width(), 3000, 15);
    // The text box keeps its share of the client area.
    EXPECT_NEAR(vb::TwipsWidth(Window().txtLog), 5490.0 * Window().ScaleWidth() / 5685, 30);
    EXPECT_NEAR(vb::TwipsHeight(Window().txtLog), 6195.0 * Window().ScaleHeight() / 6375, 30);

    Window().Unload();
    EXPECT_NEAR(services.settings["LogTop"].toDouble(), 1500, 15);
    EXPECT_NEAR(services.settings["LogLeft"].toDouble(), 1200, 15);
    EXPECT_NEAR(services.settings["LogHeight"].toDouble(), 3500, 15);
    EXPECT_NEAR(services.settings["LogWidth"].toDouble(), 3000, 15);

    // Closed while minimised: the place of the last deactivation stays.
    Window().Show();
    Window().showMinimized();
    Window().Move(2400, 2400);
    Window().Unload();
    EXPECT_NEAR(services.settings["LogTop"].toDouble(), 1500, 15);

    // A stored size that is not a number leaves the designed size.
    services.settings["LogHeight"] = "tall";
    Window().Show();
    EXPECT_NEAR(Window().Height(), 6375, 15);
}
