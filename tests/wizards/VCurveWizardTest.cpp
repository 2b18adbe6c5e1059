// The V-curve wizard: its screens and buttons, its list of System files against the First
// Light wizard's, step 1's start position, what it puts back and what Cancel leaves, with the
// automatic run failing fast (no camera) or stopped where a case needs it.

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <map>
#include <memory>

#include "devices/focuser_telescope/FocuserMoves.h"
#include "platform/ascom/Focuser.h"
#include "platform/sim/FocuserSim.h"
#include "platform/sim/World.h"
#include "tests/wizards/WizardFixture.h"
#include "wizards/WizardTexts.h"
#include "wizards/frmFirstLight.h"
#include "wizards/frmVCurveWizard.h"

namespace {

using wizardtest::WizardFixture;

// SetUp creates the wizard form. TearDown drops both service hooks and unloads whichever of the
// two wizards is still loaded, so the next test starts with neither open.
class VCurveWizard : public WizardFixture {
  protected:
    void SetUp() override {
        WizardFixture::SetUp();
        W();  // the window object exists, as Main makes it
    }
    void TearDown() override {
        services.onLog = nullptr;
        services.onStopRequest = nullptr;
        // The casts give the initializer list a single element type.
        for (vb::VbForm* w : {static_cast<vb::VbForm*>(&W()), static_cast<vb::VbForm*>(&F())})
            if (w->IsLoaded()) w->Unload();
        WizardFixture::TearDown();
    }
    static frmVCurveWizard& W() { return vb::Form<frmVCurveWizard>(); }
    static frmFirstLight& F() { return vb::Form<frmFirstLight>(); }
    // Setting a button's value presses it, and its handler runs before the call returns, as the
    // step checks right after each call rely on.
    static void Next() { W().cmdNext->SetValue(true); }
    static void Back() { W().cmdBack->SetValue(true); }
    // The answer is scripted before Exit is pressed because the confirmation is asked inside the
    // button's handler.
    static void Cancel(int answer) {
        vb::DialogScript::AnswerButton(answer);
        W().cmdExit->SetValue(true);
    }
    static void ConnectFocuser(const char* progId = sim::kFocusSimProgId) {
        strFocuserProgID = progId;
        objFocuserDriver = vb::CreateObject<ascom::IFocuser>(progId);
        objFocuserDriver->SetLink(true);
        boolFocuserConnected = true;
    }
    // Opens the wizard through the main window's entry and walks to step n (0 to 3).
    void WalkTo(int n) {
        // Opening through the main menu also shows the V-curve window, which later tests read
        // through V().
        Main().mnuAutoVcurve->Click();
        ASSERT_TRUE(W().isVisible());
        for (int i = 0; i < n; ++i) Next();
        ASSERT_EQ(W().lngStep, n);
    }
    // The run, failing at its first exposure: no camera program is linked.
    void RunAndFail() {
        ASSERT_EQ(W().lngStep, 3);
        Next();
        ASSERT_EQ(W().lngStep, 6);
    }
    // On a missing name this records a failure and returns -1, which callers pass straight to
    // SetListIndex.
    static int Entry(vb::VbListBox* list, const QString& name) {
        for (int i = 0; i < list->ListCount(); ++i)
            if (list->List(i) == name) return i;
        ADD_FAILURE() << "no entry " << name.toStdString();
        return -1;
    }
};

// The title stays "First Light Wizard". Step 2 shows the system list with MySystem chosen, and
// step 3 hides it, shows the Ready text naming that system and selects the main window's third
// start option. Back then walks 2, 1, 0 and is disabled at 0.
TEST_F(VCurveWizard, TheScreensFollowTheTableAndTheEntryOpensItAfterTheVCurveWindow) {
    ConnectFocuser();
    WalkTo(0);
    EXPECT_EQ(W().windowTitle(), "First Light Wizard");
    EXPECT_TRUE(V().isVisible());
    EXPECT_EQ(W().Text1->Text(), WizardText(WizardScreen::Introduction));
    EXPECT_FALSE(W().cmdBack->isEnabled());
    Next();
    EXPECT_EQ(W().Text1->Text(), WizardText(WizardScreen::Star));
    Next();
    EXPECT_TRUE(W().lstSystemNames->isVisible());
    EXPECT_EQ(W().strWizardSystemName, "MySystem");
    Next();
    EXPECT_EQ(W().lngStep, 3);
    EXPECT_FALSE(W().lstSystemNames->isVisible());
    WizardTextValues v;
    v.systemName = "MySystem";
    EXPECT_EQ(W().Text1->Text(), WizardText(WizardScreen::Ready, v));
    EXPECT_TRUE(Main().optStart[2]->Value());
    for (int want : {2, 1, 0}) {
        Back();
        EXPECT_EQ(W().lngStep, want);
    }
    EXPECT_FALSE(W().cmdBack->isEnabled());
}

// Again returns to step 1 and moves the focuser from start+250 back to the position recorded on
// the way to step 3. Going Back to 0 and Next to 1 records the current position, start+40, afresh.
TEST_F(VCurveWizard, AFailedRunShowsTheFailureScreenAndAgainRecordsTheStartAnew) {
    ConnectFocuser();
    WalkTo(3);
    const int32_t start = W().lngStartPosition;
    EXPECT_EQ(start, GetFocuserPosition());
    RunAndFail();
    EXPECT_TRUE(Logged("First Light Sequence not complete"));
    EXPECT_FALSE(services.stop);
    EXPECT_FALSE(W().cmdBack->isEnabled());
    EXPECT_EQ(W().cmdNext->text(), "Again");
    EXPECT_EQ(W().Text1->Text(), WizardText(WizardScreen::Failure));
    Shot(W(), "vw-6-failure");
    sim::World::Instance().SetFocuserPosition(start + 250);
    // The picture is taken 200 ms into Again's move, while the wizard is still waiting on the
    // focuser.
    vb::Clock::Instance().CallAfter(200, [] { Shot(W(), "vw-again-wait"); });
    Next();
    EXPECT_EQ(W().lngStep, 1);
    EXPECT_EQ(GetFocuserPosition(), start);
    EXPECT_TRUE(Logged("Moving back to initial focus position"));
    // Step 1 records the start afresh.
    sim::World::Instance().SetFocuserPosition(start + 40);
    Back();
    Next();
    EXPECT_EQ(W().lngStartPosition, start + 40);
}

TEST_F(VCurveWizard, TheRunShowsAgainAVCurveWindowTheUserClosed) {
    ConnectFocuser();
    WalkTo(3);
    V().Unload();
    RunAndFail();
    EXPECT_TRUE(V().isVisible());
}

// Calling step5 directly shows the success screen without a run. Next then unloads the wizard and
// shows its popup.
TEST_F(VCurveWizard, SuccessEndsTheWizardWithItsPopUp) {
    ConnectFocuser();
    WalkTo(3);
    W().step5();
    EXPECT_EQ(W().Text1->Text(), WizardText(WizardScreen::VCurveSuccess));
    EXPECT_FALSE(W().cmdBack->isEnabled());
    Shot(W(), "vw-5-success");
    Next();
    EXPECT_FALSE(W().IsLoaded());
    EXPECT_TRUE(services.popups.contains("VCurve Wizard completed"));
}

// With no active system file, step 2 asks for one in a dialog but still moves on to step 3.
TEST_F(VCurveWizard, WithoutAnActiveSystemFileStepTwoSaysSoAndGoesOn) {
    ConnectFocuser();
    WalkTo(2);
    strSystemFileName.clear();
    Next();
    ASSERT_FALSE(vb::DialogScript::Shown().empty());
    EXPECT_EQ(vb::DialogScript::Shown().back().prompt, "Please enter system configuration");
    EXPECT_EQ(W().lngStep, 3);
}

// The copy adds a second file whose name differs only in letter case. Each lambda performs one
// action in the wizard chosen by its flag and returns a text, and each case compares the First
// Light result with the V-curve result.
TEST_F(VCurveWizard, ItsListDiffersFromTheFirstLightList) {
    QFile::copy(strSystemPath + "MySystem.ini", strSystemPath + "mysystem.ini");
    // Each row: the same action in both wizards.
    auto clickOtherCase = [&](bool firstLight) {
        Activate("MySystem.ini");
        ConnectFocuser();
        vb::VbListBox* list = nullptr;
        if (firstLight) {
            F().Show();
            F().cmdNext->SetValue(true), F().cmdNext->SetValue(true);
            list = F().lstSystemNames;
        } else {
            WalkTo(2);
            list = W().lstSystemNames;
        }
        // Choosing "mysystem" leaves MySystem.ini active in First Light, but makes mysystem.ini
        // active in the V-curve wizard.
        list->SetListIndex(Entry(list, "mysystem"));
        const QString active = strSystemFileName;
        (firstLight ? static_cast<vb::VbForm&>(F()) : W()).Unload();
        return active;
    };
    auto listingButtons = [&](bool firstLight) {
        Activate("MySystem.ini");
        vb::VbCommandButton* next = firstLight ? F().cmdNext : W().cmdNext;
        (firstLight ? static_cast<vb::VbForm&>(F()) : W()).Show();
        // Next is disabled first, so the result shows whether ListSystemFiles enables it again.
        next->SetEnabled(false);
        firstLight ? F().ListSystemFiles() : W().ListSystemFiles();
        const QString state = next->isEnabled() ? "enabled" : "disabled";
        (firstLight ? static_cast<vb::VbForm&>(F()) : W()).Unload();
        return state;
    };
    auto hiddenVCurveWindow = [&](bool firstLight) {
        Activate("MySystem.ini");
        ConnectFocuser();
        vb::VbListBox* list = nullptr;
        if (firstLight) {
            F().Show();
            F().cmdNext->SetValue(true), F().cmdNext->SetValue(true);
            list = F().lstSystemNames;
        } else {
            WalkTo(2);
            list = W().lstSystemNames;
        }
        // Show then Hide leaves the window loaded but hidden. Switching to Simulator brings it
        // back only in First Light.
        V().Show();
        V().Hide();
        list->SetListIndex(Entry(list, "Simulator"));
        const QString shown = V().isVisible() ? "shown" : "not shown";
        (firstLight ? static_cast<vb::VbForm&>(F()) : W()).Unload();
        return shown;
    };
    struct Case {
        const char* what;
        std::function<QString(bool)> act;
        QString firstLight, vcurveWizard;
    };
    const Case cases[] = {
        {"an entry differing from the active one in letter case", clickOtherCase, "MySystem.ini",
         "mysystem.ini"},
        {"filling the list leaves Next alone", listingButtons, "enabled", "disabled"},
        {"a hidden V-curve window after a change", hiddenVCurveWindow, "shown", "not shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.act(true), c.firstLight);
        EXPECT_EQ(c.act(false), c.vcurveWizard);
    }
}

// With the TCF, the centre box keeps "1234"; with the simulator, it takes the recorded start. Both
// flags end clear either way, and ResetFocuserLink separates the rounds.
TEST_F(VCurveWizard, StepOneLeavesTheCentreToTheTcfAndShowsTheStartOtherwise) {
    for (const char* progId : {sim::kOptecTcfProgId, sim::kFocusSimProgId}) {
        SCOPED_TRACE(progId);
        ConnectFocuser(progId);
        const bool tcf = QString(progId) == sim::kOptecTcfProgId;
        V().Show();
        V().txtCenter->SetText("1234");
        const QString centre = V().txtCenter->Text();
        WalkTo(1);
        const QString start = QString::number(W().lngStartPosition);
        EXPECT_EQ(Main().txtFocuserPosition->Text(), start);
        EXPECT_EQ(V().txtCenter->Text(), tcf ? centre : start);
        EXPECT_FALSE(boolSuppressVCurveRangeMessages);
        EXPECT_FALSE(boolTCFTempCompOff);
        W().Unload();
        ResetFocuserLink();
    }
}

// Opening the wizard turns off convergence in the system file and both show settings. Leaving
// through Cancel answered Yes, or through the close box, puts all three back, and the repeat count
// is never touched.
TEST_F(VCurveWizard, TheThreeSettingsComeBackAtTheEndAlsoThroughTheCloseBox) {
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        services.settings["ShowFocusHistogram"] = "True";
        services.settings["ShowFocusPlot"] = "True";
        services.settings["VCurveRepeatCount"] = "3";
        WalkTo(0);
        EXPECT_EQ(Setting("MySystem.ini", "FocusConvergenceEnable"), "0");
        EXPECT_EQ(services.settings["ShowFocusHistogram"], "False");
        EXPECT_EQ(services.settings["ShowFocusPlot"], "False");
        if (closeBox)
            W().close();
        else
            Cancel(vb::vbYes);
        EXPECT_FALSE(W().IsLoaded());
        EXPECT_EQ(Setting("MySystem.ini", "FocusConvergenceEnable"), "1");
        EXPECT_EQ(services.settings["ShowFocusHistogram"], "True");
        EXPECT_EQ(services.settings["ShowFocusPlot"], "True");
        EXPECT_EQ(services.settings["VCurveRepeatCount"], "3");
    }
}

// Cancel answered No keeps the wizard loaded on the same step.
TEST_F(VCurveWizard, CancelAnsweredNoChangesNothingAndYesLeavesTheFilesAsTheyWere) {
    ConnectFocuser();
    WalkTo(2);
    Cancel(vb::vbNo);
    EXPECT_TRUE(W().IsLoaded());
    EXPECT_EQ(W().lngStep, 2);
    EXPECT_EQ(vb::DialogScript::Shown().back().prompt, "Cancel wizard operation?");

    // The question as the user sees it: the real box, drawn and answered No.
    vb::DialogScript::SetScripted(false);
    // The flag is shared, so the test reads what the timer's copy of the lambda wrote.
    const auto asked = std::make_shared<bool>(false);
    QTimer::singleShot(0, [asked] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (box == nullptr || !box->isVisible()) continue;
            *asked = box->text() == "Cancel wizard operation?";
            Shot(*box, "vw-cancel-question");
            box->button(QMessageBox::No)->click();
        }
    });
    W().cmdExit->SetValue(true);
    vb::DialogScript::SetScripted(true);
    EXPECT_TRUE(*asked);
    EXPECT_TRUE(W().IsLoaded());
    W().Unload();

    // -3 stands for reaching step 3 after switching the active file to Simulator. After each
    // Cancel the files must be unchanged, and still unchanged after the main window's tab click.
    const std::vector<std::pair<const char*, int>> cases = {
        {"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"3 after a switch", -3}};
    for (const auto& [what, screen] : cases) {
        SCOPED_TRACE(what);
        V().Unload();  // what the last case left in it is saved now, not during this one
        Activate("MySystem.ini");
        const auto before = Files();
        if (screen < 0) {
            WalkTo(2);
            W().lstSystemNames->SetListIndex(Entry(W().lstSystemNames, "Simulator"));
            ASSERT_EQ(strSystemFileName, "Simulator.ini");
            Next();
        } else {
            WalkTo(screen);
        }
        Cancel(vb::vbYes);
        ASSERT_FALSE(W().IsLoaded());
        EXPECT_EQ(Difference(before, Files()), "");
        Main().SSTab1_Click();
        EXPECT_EQ(Difference(before, Files()), "");
    }
}

// On screens 5 and 6, Cancel sets FocusConvergenceEnable to "1". Writing back the value it had
// before Cancel lets the byte comparison cover everything else, and the value is then set to "1"
// again for the next round.
TEST_F(VCurveWizard, CancelOnTheLastScreensChangesNoByteItself) {
    for (const bool success : {true, false}) {
        SCOPED_TRACE(success ? "5" : "6");
        ConnectFocuser();
        Activate("MySystem.ini");
        WalkTo(3);
        if (success)
            W().step5();
        else
            RunAndFail();
        const auto before = Files();
        const QString convergence = Setting("MySystem.ini", "FocusConvergenceEnable");
        Cancel(vb::vbYes);
        EXPECT_FALSE(W().IsLoaded());
        EXPECT_EQ(Setting("MySystem.ini", "FocusConvergenceEnable"), "1");
        iniPutData("Config", "FocusConvergenceEnable", convergence, strSystemPath + "MySystem.ini");
        EXPECT_EQ(Difference(before, Files()), "");
        iniPutData("Config", "FocusConvergenceEnable", "1", strSystemPath + "MySystem.ini");
        ResetFocuserLink();
    }
}

// The main window's and the V-curve window's control states are taken before the wizard opens,
// with three stop and acquire buttons disabled, and must match after success, after failure
// followed by Again and Cancel, and after a plain Cancel.
TEST_F(VCurveWizard, TheOtherWindowsControlsAreLeftAsTheyWere) {
    enum class End { Success, FailureAndAgain, Cancel };
    for (const End end : {End::Success, End::FailureAndAgain, End::Cancel}) {
        SCOPED_TRACE(static_cast<int>(end));
        ConnectFocuser();
        V().Show();
        Main().cmdAcquireStar->SetEnabled(false);
        Main().cmdStop->SetEnabled(false);
        V().cmdStop->SetEnabled(false);
        const auto main = States(Main());
        auto vcurve = States(V());
        WalkTo(3);
        if (end == End::Success) {
            W().step5();
            Next();
        } else if (end == End::FailureAndAgain) {
            RunAndFail();
            Next();
            Cancel(vb::vbYes);
        } else {
            Cancel(vb::vbYes);
        }
        EXPECT_FALSE(W().IsLoaded());
        auto now = States(V());
        if (end == End::FailureAndAgain) {
            // The run itself enables the V-curve window's Auto, Residuals and Save at its end.
            for (auto* states : {&vcurve, &now})
                std::erase_if(*states, [](const auto& s) {
                    return s.first.startsWith("cmdAutoResiduals#") ||
                           s.first.startsWith("cmdResiduals#") ||
                           s.first.startsWith("cmdSaveProfileData#");
                });
        }
        EXPECT_EQ(StateChanges(main, States(Main())), "");
        EXPECT_EQ(StateChanges(vcurve, now), "");
        ResetFocuserLink();
    }
}

// In the Raises round, the stop hook throws error 438 once after "Stopping Auto VCurve", outside
// the run's own handler. In both rounds the TCF must have been held off during the run and be
// compensating afterwards, with the wizard visible on step 6.
TEST_F(VCurveWizard, TheTcfCompensatesAgainAfterTheRunHoweverItEnds) {
    enum class Run { Fails, Raises };
    for (const Run run : {Run::Fails, Run::Raises}) {
        SCOPED_TRACE(static_cast<int>(run));
        services.log.clear();
        ConnectFocuser(sim::kOptecTcfProgId);
        bool heldOffDuringRun = false, runEnded = false;
        services.onLog = [&](const QString& line) {
            if (line == "Starting Auto VCurve Sequence")
                heldOffDuringRun = boolTCFTempCompOff && !sim::Tcf().On();
            if (line == "Stopping Auto VCurve") runEnded = true;
        };
        // An error in the run step after the automatic run, outside its own handler.
        services.onStopRequest = [&](bool requested) {
            if (run == Run::Raises && runEnded && !requested) {
                // Clearing runEnded makes the hook throw only once.
                runEnded = false;
                throw vb::VbError(438, "TestRun", "No such member");
            }
        };
        WalkTo(3);
        Next();
        services.onLog = nullptr;
        services.onStopRequest = nullptr;
        EXPECT_TRUE(heldOffDuringRun);
        EXPECT_TRUE(sim::Tcf().On());
        EXPECT_FALSE(boolTCFTempCompOff);
        EXPECT_EQ(W().lngStep, 6);
        EXPECT_TRUE(W().isVisible());
        if (run == Run::Raises) {
            // The logged error names the wizard's cmdNext handler, the one that caught it.
            EXPECT_TRUE(Logged("Error 438: No such member\r\nfrmVCurveWizard sub cmdNext"));
        }
        W().Unload();
        ResetFocuserLink();
    }
}

}  // namespace
