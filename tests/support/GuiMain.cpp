// Test main of the libraries with windows: offscreen platform, scripted dialogs, recorded
// shell requests, virtual time starting at a fixed date, and each case started afresh.

#include <gtest/gtest.h>
#include <QApplication>
#include <cstdlib>
#include <string>

#include "platform/vb/Dialogs.h"
#include "platform/vb/core/ClassicNumbers.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/win/Shell.h"
#include "tests/support/FreshCases.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
    const std::string folders = kvtest::IsolateUserFolders();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    vb::UseClassicNumbers();  // as the programs do
    vb::DialogScript::SetScripted(true);
    win::SetShellRecording(true);  // nothing is opened or printed for real
    kvtest::StartTestClock();
    // Each case starts as in a process of its own: the clock at its start, every component
    // installed.
    kvtest::StartEachCaseAfresh(folders, [] {
        kvtest::StartTestClock();
        vb::ComponentFactory::Instance().ClearInstalledMarks();
    });
    const int result = RUN_ALL_TESTS();
    if (result == 0) kvtest::RemoveUserFolders(folders);
    return result;
}
