/*
 * Connects the focus engine to the main window once at start-up. It creates the plot and histogram
 * windows, arms the start watchdogs, and routes the four command buttons to their click handlers.
 * It also gives the main window two hooks.
 */
#include "focus/FocusEngine.h"

#include "app/frmMain.h"
#include "focus/frmFocusHistogram.h"
#include "focus/frmFocusPlot.h"
#include "focus/modBusyTests.h"
#include "focus/modFindStar.h"
#include "focus/modFocusRun.h"
#include "focus/modSelectAndFocus.h"
#include "focus/modSingleExpose.h"
#include "focus/modStartPosition.h"
#include "focus/modTargetStar.h"
#include "platform/vb/FormInstance.h"

void InstallFocusEngine(frmMain& main) {
    vb::Form<frmFocusPlot>();
    vb::Form<frmFocusHistogram>();
    InstallStartWatchdogs(main);
    main.cmdExpose2->OnClick([] { cmdExpose2_Click(); });
    main.cmdFindStar->OnClick([] { cmdFindStar_Click(); });
    main.cmdSingleExpose->OnClick([] { cmdSingleExpose_Click(); });
    main.cmdSelectAndFocus->OnClick([] { cmdSelectAndFocus_Click(); });
    main.UpdateInitialFocusPositionBody = [] { UpdateInitialFocusPosition(); };
    // The lambda reads sngExposure each time it is called, so the main window sees the current
    // exposure, not the value at install time.
    main.NotedExposure = [] { return sngExposure; };
}
