// The prompt window in its three uses (question, instruction, countdown) answered as a user
// would, its key filter, and the About window.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTest>

#include "common/frmAbout.h"
#include "common/frmDirPick.h"
#include "common/frmUserInput.h"
#include "common/modUtility.h"
#include "platform/ascom/Util.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/win/Processes.h"
#include "platform/win/RegistryStore.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestClock.h"

namespace {

enum class Answer { OK, Enter, Cancel, CloseBox };

frmUserInput& Prompt() {
    return vb::Form<frmUserInput>();
}

// Answers the next modal prompt: types keys into its box, then answers.
void AnswerPrompt(const QString& keys, Answer answer) {
    // The hook runs while Show(true) is blocking, so the keys and the answer reach the prompt
    // before Show returns. An ASSERT failing inside this lambda only leaves the lambda, not the
    // test. TearDown clears the hook so later forms are not answered.
    vb::Forms::SetModalShowHook([keys, answer](vb::VbForm& shown) {
        ASSERT_EQ(&shown, &Prompt());
        // An empty key string skips typing, so a prompt whose box is hidden is never typed into.
        if (!keys.isEmpty()) QTest::keyClicks(Prompt().txtUserInput, keys);
        switch (answer) {
            case Answer::OK:
                Prompt().cmdOK->click();
                break;
            case Answer::Enter:
                // Return in the box must act like OK: every Enter case expects boolUserInputOK
                // true and the filtered text in strMessage.
                QTest::keyClick(Prompt().txtUserInput, Qt::Key_Return);
                break;
            case Answer::Cancel:
                Prompt().cmdCancel->click();
                break;
            case Answer::CloseBox:
                // close() takes the same path as the user's close box. The cases expect it to
                // leave boolUserInputOK as the caller set it.
                Prompt().close();
                break;
        }
    });
}

// SetUp creates objAscomUtil. TearDown undoes every global a test can change, in this order. It
// drops the modal hook first so no later Show is answered, then unloads the forms and cancels the
// clock callbacks a countdown may still hold. Last it puts the decimal separator back to '.', both
// for formatting and in strDecimalSeparator, because the question cases switch both.
class SmallWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        ascom::RegisterUtil();
        objAscomUtil = vb::CreateObject<ascom::IUtil>(ascom::kUtilProgId);
    }
    void TearDown() override {
        vb::Forms::SetModalShowHook(nullptr);
        vb::Forms::UnloadAll();
        vb::Clock::Instance().CancelAll();
        objAscomUtil.reset();
        vb::SetFormatDecimalSeparator('.');
        strDecimalSeparator = ".";
    }
    // Collects popups, log lines and settings in place of the real services; the System Info test
    // checks that its popups stay empty.
    kvtest::FakeServices services;
};

}  // namespace

TEST_F(SmallWindows, AQuestionReturnsWhatTheUserTypedThroughItsKeyFilter) {
    // A tag of "0" filters the typed keys. Only digits, signs and the current separator pass:
    // under ',' the keys "1.5,7" leave "15,7", and under '.' the ',' in "ab1.5,-+x2" is dropped. A
    // tag of "1" keeps free text unchanged.
    struct Case {
        const char* tag;
        char separator;
        const char* keys;
        Answer answer;
        bool enabled;
        bool wantOK;
        const char* wantMessage;  // strMessage was "before"
    };
    // Cancel and the close box keep both the caller's false and "before". A disabled box still
    // answers OK but leaves strMessage alone.
    const std::vector<Case> cases = {
        {"0", '.', "ab1.5,-+x2", Answer::Enter, true, true, "1.5-+2"},
        {"0", ',', "1.5,7", Answer::OK, true, true, "15,7"},
        {"1", '.', "Night 2!", Answer::Enter, true, true, "Night 2!"},
        {"0", '.', "12", Answer::Cancel, true, false, "before"},
        {"0", '.', "12", Answer::CloseBox, true, false, "before"},  // the caller's false stays
        {"0", '.', "", Answer::OK, false, true, "before"},          // a disabled box is not read
    };
    // Each pass sets the globals and the box again because the prompt unloads after every answer,
    // and an unloaded form comes back in its design state.
    for (const Case& c : cases) {
        vb::SetFormatDecimalSeparator(c.separator);
        // The formatting separator and strDecimalSeparator are kept in step, as the program keeps
        // them.
        strDecimalSeparator = QString(QChar(c.separator));
        // "before" is a marker: if it is still there afterwards, the prompt did not write
        // strMessage.
        strMessage = "before";
        boolUserInputOK = false;
        Prompt().txtUserInput->SetVisible(true);
        Prompt().txtUserInput->SetTag(c.tag);
        Prompt().txtUserInput->SetText("");
        Prompt().txtUserInput->SetEnabled(c.enabled);
        Prompt().SetCaption("New value");
        Prompt().lblUserInput->SetCaption("Enter the new value:");
        AnswerPrompt(c.keys, c.answer);
        // Modal show: the hook answers, the form unloads, and only then does control return to the
        // checks below.
        Prompt().Show(true);
        EXPECT_FALSE(IsFormLoaded("frmUserInput")) << c.keys;
        EXPECT_EQ(boolUserInputOK, c.wantOK) << c.keys;
        EXPECT_EQ(strMessage.toStdString(), c.wantMessage) << c.keys;
    }
}

// An Unload restores the design state: the box is visible, enabled and untagged, and the caption
// is " ". So a caller that hid the box for an instruction need not show it again.
TEST_F(SmallWindows, EachLoadStartsFromTheDesignState) {
    Prompt().txtUserInput->SetVisible(false);
    Prompt().txtUserInput->SetEnabled(false);
    Prompt().txtUserInput->SetTag("0");
    Prompt().SetCaption("Focus");
    Prompt().Unload();
    EXPECT_TRUE(Prompt().txtUserInput->Visible());
    EXPECT_TRUE(Prompt().txtUserInput->Enabled());
    EXPECT_EQ(Prompt().txtUserInput->Tag(), "");
    EXPECT_EQ(Prompt().Caption(), " ");
}

// With the box hidden the prompt is a plain confirmation: only OK sets boolUserInputOK, while
// Cancel and the close box leave it false.
TEST_F(SmallWindows, AnInstructionIsConfirmedOrRefused) {
    for (const auto& [answer, want] : std::vector<std::pair<Answer, bool>>{
             {Answer::OK, true}, {Answer::Cancel, false}, {Answer::CloseBox, false}}) {
        boolUserInputOK = false;
        Prompt().txtUserInput->SetVisible(false);
        Prompt().SetCaption("Select Star");
        Prompt().lblUserInput->SetCaption("Center the star in the image,\r\nthen press OK.");
        AnswerPrompt("", answer);
        Prompt().Show(true);
        EXPECT_EQ(boolUserInputOK, want) << static_cast<int>(answer);
    }
}

// The prompt is shown modelessly while the caller counts down in one-second waits. Traced through
// the cases: with no answer it runs for 5 s and stays true. Cancel at 2.5 s clears the flag during
// the third wait, so it stops at 3 s. OK at 1.5 s unloads the form and it stops at 2 s with true.
// Closing at 3.5 s stops it at 4 s with the flag still true.
TEST_F(SmallWindows, ACountdownRunsUntilItsTimeIsUpOrTheUserCutsItShort) {
    struct Case {
        double answerAtSeconds;  // < 0: no answer
        Answer answer;
        bool wantOK;
        int wantSecondsWaited;
    };
    for (const Case& c : std::vector<Case>{{-1, Answer::OK, true, 5},
                                           {2.5, Answer::Cancel, false, 3},
                                           {1.5, Answer::OK, true, 2},
                                           {3.5, Answer::CloseBox, true, 4}}) {
        vb::Clock& clock = vb::Clock::Instance();
        if (c.answerAtSeconds >= 0)
            clock.CallAfter(c.answerAtSeconds * 1000, [answer = c.answer] {
                if (answer == Answer::Cancel) Prompt().cmdCancel->click();
                if (answer == Answer::OK) Prompt().cmdOK->click();
                if (answer == Answer::CloseBox) Prompt().close();
            });
        // The caller's countdown, as the pre-focus delay runs it.
        const double start = clock.NowMs();
        Prompt().txtUserInput->SetVisible(false);
        Prompt().lblUserInput->SetAutoSize(true);
        Prompt().SetCaption("Delay");
        Prompt().Show();
        // Set only after Show, because Cancel signals by clearing it and the loop watches for
        // that.
        boolUserInputOK = true;
        for (int left = 5; left > 0; --left) {
            Prompt().lblUserInput->SetCaption(QString("Focus starts in %1 s").arg(left));
            WaitSeconds(1);
            // The check follows each whole wait, so an answer in mid-second is counted up to the
            // next whole second.
            if (!IsFormLoaded("frmUserInput") || !boolUserInputOK) break;
        }
        EXPECT_EQ(boolUserInputOK, c.wantOK) << c.answerAtSeconds;
        EXPECT_EQ(kvtest::MsSince(start), c.wantSecondsWaited * 1000) << c.answerAtSeconds;
        // Unloading here makes the next case's Show load the form afresh.
        Prompt().Unload();
    }
}

// The version label is built from QCoreApplication's application version. Pressing OK unloads the
// About window.
TEST_F(SmallWindows, TheAboutWindowNamesTheProgramAndItsVersion) {
    QCoreApplication::setApplicationVersion("2.7.13");
    auto& about = vb::Form<frmAbout>();
    about.Show();
    EXPECT_EQ(about.Caption(), "About Kestrava");
    EXPECT_EQ(about.lblTitle->Caption(), "Kestrava");
    EXPECT_EQ(about.lblVersion->Caption(), "Version 2.7.13");
    EXPECT_FALSE(about.lblDescription->Caption().isEmpty());
    EXPECT_TRUE(about.lblDisclaimer->Caption().contains("without warranty of any kind"));
    EXPECT_EQ(about.cmdSysInfo->Caption(), "&System Info...");
    EXPECT_FALSE(about.picIcon->DisplayList().empty());
    about.cmdOK->click();
    EXPECT_FALSE(IsFormLoaded("frmAbout"));
    // The folder picker is a window object that nothing loads.
    EXPECT_FALSE(vb::Form<frmDirPick>().IsLoaded());
}

// System Info reads a program path from the registry and starts it. When nothing is registered, or
// the path names no program, nothing starts and no dialog or popup appears.
TEST_F(SmallWindows, SystemInfoStartsTheRegisteredProgramOrQuietlyNothing) {
    auto& about = vb::Form<frmAbout>();
    about.Show();
    about.cmdSysInfo->click();  // nothing registered
    EXPECT_TRUE(vb::DialogScript::Shown().empty());
    EXPECT_TRUE(services.popups.isEmpty());

    std::vector<std::string> started;
    const std::string program = "/opt/sysinfo/msinfo32";
    // The fake process table runs this callback when the registered program is started, recording
    // the launch.
    win::Processes::Instance().RegisterProgram(program, [&](const auto&, int) {
        started.push_back(program);
        return win::Processes::Instance().Create(program).processId;
    });
    win::RegSetString(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH",
                      program);
    about.cmdSysInfo->click();
    EXPECT_EQ(started, std::vector<std::string>{program});

    // A registered path where no program lives: still nothing shown.
    win::RegSetString(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH",
                      "/nowhere/msinfo32");
    about.cmdSysInfo->click();
    EXPECT_EQ(started.size(), 1u);
    EXPECT_TRUE(vb::DialogScript::Shown().empty());
    // GetKeyValue returns false for a missing key. For a present key it returns true and fills
    // value.
    QString value;
    EXPECT_FALSE(GetKeyValue(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Nobody", "PATH", value));
    EXPECT_TRUE(GetKeyValue(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO",
                            "PATH", value));
    EXPECT_EQ(value, "/nowhere/msinfo32");  // without its terminating zero
}
