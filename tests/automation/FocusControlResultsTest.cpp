// FocusControl's result, System, folder, acquisition and motion members in-process and in
// virtual time. The Acquire Star button carries the fixture's stand-in handler.

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/StartUp.h"
#include "app/frmMoveFocuser.h"
#include "app/frmPopupMsg.h"
#include "automation/FocusControlResults.h"
#include "common/modFile_IO.h"
#include "common/modSystemFile.h"
#include "platform/camera/MaxIm.h"
#include "starmeasure/core/modHFR.h"
#include "telescope/frmTelescope.h"
#include "tests/automation/FocusControlFixture.h"

using namespace automation;
using namespace focuscontroltest;
using vb::Form;

namespace {

// Adds a temporary folder for written files. TearDown puts the working folder back and clears the
// System, log and image path globals before the base teardown.
class FocusControlResults : public FocusControl {
  protected:
    void SetUp() override {
        FocusControl::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        // Cases switch into the temporary folder, which is deleted with dir, so the working folder
        // is restored first.
        QDir::setCurrent(workingFolder);
        strSystemIniFile.clear();
        strSystemName.clear();
        strLogPath.clear();
        strImagePath.clear();
        FocusControl::TearDown();
    }
    // Returns the file's full path. The file closes when f leaves scope, and a failed open is only
    // recorded, so the path comes back all the same.
    QString Write(const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return dir.filePath(name);
    }
    QTemporaryDir dir;
    const QString workingFolder = QDir::currentPath();
};

// ---- the System file ----

TEST_F(FocusControlResults, ASystemFileFromAClientIsCheckedBeforeItBecomesTheActiveSystem) {
    const QString good = Write("Night.ini", "; a System\r\n[Config]\r\nExposure=2\r\n");
    const QString blanks = Write("Blanks.ini", "  [Config]\r\nExposure=2\r\n");
    const QString big = Write("Big.ini", QByteArray(2 * 1024 * 1024, 'x') + "\r\n[Config]\r\n");
    const QString pipe = dir.filePath("Pipe.ini");
    // A named pipe with owner read and write only; the row expects it to be refused without
    // blocking on a read.
    ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    struct Row {
        const char* what;
        QString path;
        uint32_t error;
    } rows[] = {
        {"a missing file", dir.filePath("Missing.ini"), kErrSystemFileNotFound},
        {"a folder", dir.path(), kErrSystemFileNotFound},
        {"[Config] only after blanks", blanks, kErrInvalidSystemFile},
        {"a named pipe, answered at once", pipe, kErrInvalidSystemFile},
        {"a file over 1 MiB", big, kErrInvalidSystemFile},
        {"a good file named from the working folder", "Night.ini", kErrSystemFileNotFound},
    };
    // With the working folder set to dir, the relative row names a good file that exists, and it
    // is still refused as not found.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    strSystemIniFile = "before.ini";
    strSystemName = "before";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each refused file must leave the previous System, its name and the stored settings
        // exactly as they were.
        EXPECT_EQ(ErrorOf([&] { focuscontrol::SetSystemFileName(row.path); }), row.error);
        EXPECT_EQ(strSystemIniFile, "before.ini");
        EXPECT_EQ(strSystemName, "before");
        EXPECT_FALSE(services.settings.contains("System Name"));
    }
    focuscontrol::SetSystemFileName(good);
    EXPECT_EQ(strSystemIniFile, good);
    // The path is stored with a trailing slash and the name keeps its extension, while
    // strSystemName drops it: "Night.ini" gives "Night". The exposure box shows 2 from the file's
    // Exposure=2.
    EXPECT_EQ(services.settings["System Path"], dir.path() + "/");
    EXPECT_EQ(services.settings["System Name"], "Night.ini");
    EXPECT_EQ(strSystemName, "Night");
    EXPECT_EQ(Form<frmMain>().txtSystemName->Text(), "Night");
    EXPECT_EQ(Form<frmMain>().txtExposure->Text(), "2");
}

TEST_F(FocusControlResults, TheSystemFileNameOfAStoredSystemThatIsGoneIsMySystem) {
    services.settings["System Path"] = dir.path() + "/";
    services.settings["System Name"] = "Gone.ini";
    Write("MySystem.ini", "[Config]\r\n");
    // The stored Gone.ini is missing, so the name falls back to MySystem.ini in the same stored
    // folder, a popup reports it and the stored name is updated.
    EXPECT_EQ(focuscontrol::SystemFileName(), dir.filePath("MySystem.ini"));
    EXPECT_TRUE(
        services.popups.contains("Error loading System Gone.ini. \r\nLoading MySystem as default"));
    EXPECT_EQ(services.settings["System Name"], "MySystem.ini");
}

// ---- the results ----

TEST_F(FocusControlResults, TheFrameWidthReadsHalvesToEvenAndTakesOnlyWidthsOfOneAndMore) {
    frmMain& main = Form<frmMain>();
    // Halves round to even, so 100.5 gives 100 and 101.5 gives 102, and blanks around the number
    // are dropped.
    const std::pair<const char*, int> reads[] = {{"100.5", 100}, {"101.5", 102}, {" 64 ", 64}};
    for (const auto& [text, width] : reads) {
        main.txtSubFrameWidth->SetText(text);
        EXPECT_EQ(focuscontrol::SingleExposeFrameWidth(), width) << text;
    }
    main.txtSubFrameWidth->SetText("wide");
    EXPECT_EQ(ErrorOf([] { focuscontrol::SingleExposeFrameWidth(); }),
              uint32_t(vb::kErrTypeMismatch));
    main.txtSubFrameWidth->SetText("80");
    // Zero and negative widths leave the box at 80, and each one is logged as ignored.
    for (int16_t ignored : {0, -5}) {
        focuscontrol::SetSingleExposeFrameWidth(ignored);
        EXPECT_EQ(main.txtSubFrameWidth->Text(), "80");
        EXPECT_TRUE(Logged("FocusControl.SingleExposeFrameWidth: value " +
                           QString::number(ignored) + " ignored"));
    }
    focuscontrol::SetSingleExposeFrameWidth(120);
    EXPECT_EQ(main.txtSubFrameWidth->Text(), "120");
}

TEST_F(FocusControlResults, TheHalfFluxDiameterIsTwiceTheRadiusInSimulationMode) {
    sngHFR = 1.5f;
    sngMeasuredHFD = 4.25f;
    lngMeasuredTotalFlux = 32565;
    boolSimulationMode = true;
    // In simulation mode the result is 2 × sngHFR = 2 × 1.5 = 3.0; otherwise it is sngMeasuredHFD
    // as stored.
    EXPECT_DOUBLE_EQ(focuscontrol::HalfFluxDiameter(), 3.0);
    boolSimulationMode = false;
    EXPECT_DOUBLE_EQ(focuscontrol::HalfFluxDiameter(), 4.25);
    EXPECT_EQ(focuscontrol::TotalFlux(), 32565);
}

TEST_F(FocusControlWithFocuser, TheStarCentreIsStoredOnlyOnTheChip) {
    // No camera program: the chip has no size and every value is ignored.
    sngStarXCenter = sngStarYCenter = 7;
    // With no camera the chip's size is 0, so even 0 is out of range and ignored.
    focuscontrol::SetStarXCenter(0);
    focuscontrol::SetStarYCenter(0);
    EXPECT_EQ(focuscontrol::StarXCenter(), 7);
    EXPECT_EQ(focuscontrol::StarYCenter(), 7);
    EXPECT_TRUE(Logged("FocusControl.StarXCenter: value 0 ignored"));

    strImagingSoftware = kMaxIm;
    objMaxImCamera = vb::CreateObject<camera::IMaxImCCDCamera>(camera::kMaxImCameraProgId);
    objMaxImCamera->SetLinkEnabled(true);
    // Gives the simulated camera 2 s of virtual time after linking, before its size is read.
    AdvanceSeconds(2);
    const int32_t width = CameraXSize(), height = CameraYSize();
    ASSERT_GT(width, 0);
    // Accepted values lie in [0, size): width − 1 and height − 0.5 are kept, while width, height
    // and −0.5 are ignored and the last good value stays.
    focuscontrol::SetStarXCenter(width - 1);
    focuscontrol::SetStarYCenter(height - 0.5);
    EXPECT_EQ(focuscontrol::StarXCenter(), width - 1);
    EXPECT_EQ(focuscontrol::StarYCenter(), height - 0.5);
    for (double x : {double(width), -0.5}) {
        focuscontrol::SetStarXCenter(x);
        EXPECT_EQ(focuscontrol::StarXCenter(), width - 1);
    }
    focuscontrol::SetStarYCenter(height);
    EXPECT_EQ(focuscontrol::StarYCenter(), height - 0.5);
}

// ---- folders and settings ----

TEST_F(FocusControlResults, ALogFolderFromAClientIsMadeAndTheLogGoesOnThere) {
    const QString nested = dir.filePath("night/one/logs");
    // A single call makes every missing level of the nested folder.
    focuscontrol::SetSavedLogPath(nested);
    EXPECT_TRUE(QDir(nested).exists());
    EXPECT_EQ(focuscontrol::SavedLogPath(), nested);
    EXPECT_EQ(services.settings["LogPath"], nested);
    EXPECT_TRUE(strLogFileName.startsWith(nested + "/")) << strLogFileName.toStdString();

    // Below a file no folder can be made: nothing changes, and only the log says so.
    const QString blocked = Write("plain.txt", "x") + "/logs";
    focuscontrol::SetSavedLogPath(blocked);
    focuscontrol::SetSavedImagePath(blocked);
    EXPECT_EQ(focuscontrol::SavedLogPath(), nested);
    EXPECT_EQ(services.settings["LogPath"], nested);
    EXPECT_FALSE(services.settings.contains("ImagePath"));
    // One "Could not create" line for each of the two setters.
    EXPECT_EQ(services.log.count("Could not create new directory"), 2);

    const QString images = dir.filePath("images");
    focuscontrol::SetSavedImagePath(images);
    EXPECT_EQ(focuscontrol::SavedImagePath(), images);
    EXPECT_EQ(services.settings["ImagePath"], images);
}

TEST_F(FocusControlResults, AClientFolderThatCannotBeMadeWholeChangesNothingAndLeavesNothing) {
    focuscontrol::SetSavedLogPath(dir.filePath("logs"));
    focuscontrol::SetSavedImagePath(dir.filePath("images"));
    // Snapshot of the folder's entries, compared after each row to show that no partial folder was
    // left behind.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QString logFile = strLogFileName;
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // The relative forms are refused even though the working folder is writable; the last row is
    // long enough to fail while being made.
    const QString rows[] = {
        "night/logs",  // named from the working folder, which is not the client's
        "night\\logs",
        dir.filePath("junk/") + QString("a/").repeated(100000),  // too long for a path
    };
    int refused = 0;
    for (const QString& folder : rows) {
        SCOPED_TRACE(folder.left(60).toStdString());
        focuscontrol::SetSavedLogPath(folder);
        focuscontrol::SetSavedImagePath(folder);
        // Each row adds two refusals, one for the log folder and one for the image folder.
        refused += 2;
        EXPECT_EQ(services.log.count("Could not create new directory"), refused);
        EXPECT_EQ(focuscontrol::SavedLogPath(), dir.filePath("logs"));
        EXPECT_EQ(services.settings["LogPath"], dir.filePath("logs"));
        EXPECT_EQ(strLogFileName, logFile);
        EXPECT_EQ(focuscontrol::SavedImagePath(), dir.filePath("images"));
        EXPECT_EQ(services.settings["ImagePath"], dir.filePath("images"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }
}

TEST_F(FocusControlResults, AutoConnectTelescopeIsStoredAsTrueOrFalse) {
    EXPECT_FALSE(focuscontrol::AutoConnectTelescope());
    focuscontrol::SetAutoConnectTelescope(true);
    // The setting is stored as the text "True" or "False".
    EXPECT_EQ(services.settings["LoadTelescopeAtStart"], "True");
    EXPECT_TRUE(focuscontrol::AutoConnectTelescope());
    focuscontrol::SetAutoConnectTelescope(false);
    EXPECT_EQ(services.settings["LoadTelescopeAtStart"], "False");
    EXPECT_FALSE(focuscontrol::AutoConnectTelescope());
}

TEST_F(FocusControlResults, TheVersionHasThreePartsWithoutLeadingZeros) {
    const QString version = focuscontrol::Version();
    // Three non-negative integers joined by dots, with no leading zeros: "4.2.0" matches, but
    // "4.02.0" and "4.2" do not.
    EXPECT_TRUE(
        QRegularExpression("^(0|[1-9][0-9]*)(\\.(0|[1-9][0-9]*)){2}$").match(version).hasMatch())
        << version.toStdString();
    // The program's full version begins with this one.
    EXPECT_TRUE(KestravaVersion().startsWith(version));
}

// ---- star acquisition ----

TEST_F(FocusControl, AcquireStarGivesTheFirstErrorOfItsOrder) {
    struct Row {
        const char* what;
        Outcome outcome;
        uint32_t error;
    } rows[] = {
        {"a target focused", {}, 0},
        {"stopped", {true, true, true, false}, kErrOperationStopped},
        {"unmeasurable", {false, true, true, true}, kErrCannotMeasureHFD},
        {"internal error", {false, false, true, true}, kErrInternalError},
        {"no target", {false, false, false, false}, kErrInternalError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        pressed.clear();
        outcome = row.outcome;
        EXPECT_EQ(ErrorOf([] { focuscontrol::AcquireStar(); }), row.error);
        // Each call presses the Acquire Star button exactly once and marks the run as started by a
        // client.
        EXPECT_EQ(pressed, QStringList{"cmdAcquireStar"});
        EXPECT_TRUE(boolStartedByClient);
    }
}

TEST_F(FocusControl, AcquireStarAsyncStatusFollowsTheTokenTheButtonAndTheFlags) {
    frmMain& main = Form<frmMain>();
    struct Row {
        const char* what;
        bool token, red;
        Outcome flags;
        int16_t answer;
    } rows[] = {
        {"token", true, false, {}, -1},
        {"running", false, true, {}, -1},
        {"stopped", false, false, {true, false, false, true}, 0},
        {"internal error", false, false, {false, false, true, true}, 0},
        {"no target", false, false, {false, false, false, false}, 0},
        {"unmeasurable is not looked at", false, false, {false, true, false, true}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        boolAcquireStarAsyncIsStartingToken = row.token;
        if (row.red) Red(main.cmdAcquireStar);
        services.stop = row.flags.stop;
        boolCannotMeasureHFD = row.flags.cannotMeasure;
        boolInternalError = row.flags.internalError;
        boolTargetStarFound = row.flags.found;
        EXPECT_EQ(focuscontrol::AcquireStarAsyncStatus(), row.answer);
        // Token and button colour are reset so that each row sees only its own state.
        boolAcquireStarAsyncIsStartingToken = false;
        main.cmdAcquireStar->SetBackColor(vb::vbButtonFace);
    }
    // Started and run through the queue to its end.
    operation = [](const char*) { boolAcquireStarAsyncIsStartingToken = false; };
    outcome = {};
    EXPECT_TRUE(focuscontrol::AcquireStarAsync());
    // AcquireStarAsync only queues the press; the status call runs the queue, so the press has
    // happened by the time the status returns 1.
    EXPECT_TRUE(pressed.isEmpty());
    EXPECT_EQ(focuscontrol::AcquireStarAsyncStatus(), 1);
    EXPECT_EQ(pressed, QStringList{"cmdAcquireStar"});
}

TEST_F(FocusControl, AcquireStarIsBusyWithTheUsersFocusRunAndClosesThePopup) {
    // A busy-coloured Expose2 counts as the user's focus run; both starts refuse with Busy and
    // unload the popup.
    Red(Form<frmMain>().cmdExpose2);
    for (auto start : {focuscontrol::AcquireStar, focuscontrol::AcquireStarAsync}) {
        Form<frmPopupMsg>().Show();
        EXPECT_EQ(ErrorOf([&] { start(); }), kErrBusy);
        EXPECT_FALSE(IsFormLoaded("frmPopupMsg"));
    }
    // Processing events shows that no refused start left a queued press.
    vb::DoEvents();
    EXPECT_TRUE(pressed.isEmpty());
    Form<frmMain>().cmdExpose2->SetBackColor(vb::vbButtonFace);
    // The start token on its own also makes AcquireStar busy.
    boolAcquireStarAsyncIsStartingToken = true;
    EXPECT_EQ(ErrorOf([] { focuscontrol::AcquireStar(); }), kErrBusy);
}

TEST_F(FocusControl, ALostAcquireStarRequestFailsAfterThirtySecondsWithTheTelescopeWindowClosed) {
    // The case relies on the posted request never being taken up; the caption is put back at the
    // end so later cases see the usual one.
    Form<frmEvents>().cmdAcquireStar->SetCaption("Acquire Star (lost)");
    ASSERT_FALSE(IsFormLoaded("frmTelescope"));
    EXPECT_TRUE(focuscontrol::AcquireStarAsync());
    AdvanceSeconds(29.5);
    // At 29.5 s the request is still pending, and by 30.5 s it has failed, been logged once and
    // set boolInternalError.
    EXPECT_EQ(focuscontrol::AcquireStarAsyncStatus(), -1);
    AdvanceSeconds(1);
    EXPECT_EQ(focuscontrol::AcquireStarAsyncStatus(), 0);
    EXPECT_EQ(services.log.count("AcquireStarAsync failed to get Posted Start Message"), 1);
    EXPECT_TRUE(boolInternalError);
    Form<frmEvents>().cmdAcquireStar->SetCaption("Acquire Star");
}

TEST_F(FocusControl, BothStartWatchdogsReportALostRequestOnce) {
    Form<frmEvents>().cmdAcquireStar->SetCaption("Acquire Star (lost)");
    frmTelescope& telescope = Form<frmTelescope>();
    // Both orders of arming the telescope window's timer around the request are tried; either way,
    // 31 s later there is one log line and the token is cleared.
    for (bool telescopeFirst : {true, false}) {
        SCOPED_TRACE(telescopeFirst ? "the telescope window's first" : "the clock's first");
        services.log.clear();
        // The window's tick armed its watchdog just before the request, or just after it.
        if (telescopeFirst) telescope.timerAcquireStarAsyncIsStartingToken->SetEnabled(true);
        AdvanceSeconds(0.1);
        EXPECT_TRUE(focuscontrol::AcquireStarAsync());
        AdvanceSeconds(0.1);
        if (!telescopeFirst) telescope.timerAcquireStarAsyncIsStartingToken->SetEnabled(true);
        AdvanceSeconds(31);
        EXPECT_EQ(services.log.count("AcquireStarAsync failed to get Posted Start Message"), 1);
        EXPECT_FALSE(boolAcquireStarAsyncIsStartingToken);
    }
    Form<frmEvents>().cmdAcquireStar->SetCaption("Acquire Star");
}

// ---- moves through the jog window ----

TEST_F(FocusControlWithFocuser, MovesGoThroughTheJogWindowAndReportAStop) {
    UseFocuser(sim::kFocusSimProgId);
    // Returns only once the simulated motor reaches 2000 in virtual time.
    focuscontrol::Move(2000);
    EXPECT_NEAR(MotorAt(), 2000, 0.5);
    EXPECT_TRUE(boolStartedByClient);

    // Another client's status polls while the move runs, then after it.
    std::vector<int16_t> polls;
    // Fires 1 s into the next move, while MoveAsyc is still running, and so reads −1; the read
    // after it returns gives 1.
    vb::Clock::Instance().CallAfter(1000, [&] { polls.push_back(focuscontrol::MoveAsycStatus()); });
    EXPECT_TRUE(focuscontrol::MoveAsyc(3000));
    polls.push_back(focuscontrol::MoveAsycStatus());
    EXPECT_EQ(polls, (std::vector<int16_t>{-1, 1}));
    EXPECT_NEAR(MotorAt(), 3000, 0.5);

    // A stop during the move.
    vb::Clock::Instance().CallAfter(1000, [] { Form<frmMain>().cmdStop->SetValue(true); });
    EXPECT_EQ(ErrorOf([] { focuscontrol::MoveAsyc(6000); }), kErrOperationStopped);
    EXPECT_LT(MotorAt(), 6000);
    EXPECT_EQ(focuscontrol::MoveAsycStatus(), 0);

    // During a focus run.
    Red(Form<frmMain>().cmdExpose2);
    // With a busy-coloured Expose2, a move is refused as Busy.
    EXPECT_EQ(ErrorOf([] { focuscontrol::MoveAsyc(4000); }), kErrBusy);
    Form<frmMain>().cmdExpose2->SetBackColor(vb::vbButtonFace);
}

TEST_F(FocusControl, AMoveWithoutAFocuserSaysSoAndReturns) {
    // With no focuser connected the call shows a popup and returns without raising an error.
    focuscontrol::Move(2000);
    EXPECT_TRUE(services.popups.contains("No focuser is connected"));
}

}  // namespace
