#include <QCoreApplication>

#include "app/frmMain.h"
#include "app/modUtilityWindows.h"
#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "platform/vb/Wait.h"

namespace {
// How long "Cannot close Kestrava" stays up, seconds.
constexpr double kCannotCloseSeconds = 5;
}  // namespace

bool frmMain::ClientIsUsingKestrava() {
    return ClientIsUsingKestravaBody ? ClientIsUsingKestravaBody() : false;
}

void frmMain::RefuseCloseWhileRunning() {
    Services().ShowPopupMessage(
        "Cannot close Kestrava" + QString(vb::kCrLf) + "Command is still running",
        kCannotCloseSeconds);
    lngMainUnloadMode = kMainRunsNormally;
    Services().AddToLog("Stopping operation because Kestrava is being terminated");
    Services().SetStopRequested(true);
    ClickEventsButton("Wait Till All Stopped");
}

void frmMain::UnloadKestrava() {
    if (boolUnloading) return;
    // A running operation winds down first: its handler must not lose its windows.
    if (IsActionInProgress()) {
        RefuseCloseWhileRunning();
        return;
    }
    boolUnloading = true;
    Services().SetStopRequested(true);
    vb::DoEvents();
    vb::Forms::UnloadAll();
    boolUnloading = false;
    QCoreApplication::quit();
}
