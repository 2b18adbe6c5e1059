/*
 * Forwards the focus run's requests to the focus plot and focus histogram windows: each function
 * takes the window instance from vb::Form, then shows it, sets its controls, clears a picture box
 * or calls the window's own plotting method.
 */
#include "focus/FocusWindows.h"

#include "common/modUtility.h"
#include "focus/frmFocusHistogram.h"
#include "focus/frmFocusPlot.h"
#include "platform/vb/FormInstance.h"

void ShowFocusPlotWindow() {
    vb::Form<frmFocusPlot>().Show();
}

void ShowFocusHistogramWindow() {
    vb::Form<frmFocusHistogram>().Show();
}

void PrepareFocusPlot(bool convergenceEnabled) {
    frmFocusPlot& w = vb::Form<frmFocusPlot>();
    w.Pic1->Cls();
    w.Pic2->Cls();
    w.Label2->SetCaption("Mean Best Focus");
    w.lblPlot->SetCaption("");
    w.mnuAcceptFocusPosition->SetEnabled(false);
    // lblPlot shows only with convergence on; Accept stays disabled until EnableFocusPlotAccept
    // turns it on.
    w.lblPlot->SetVisible(convergenceEnabled);
}

void EnableFocusPlotAccept(bool enabled) {
    vb::Form<frmFocusPlot>().mnuAcceptFocusPosition->SetEnabled(enabled);
}

void ClearFocusHistogram() {
    vb::Form<frmFocusHistogram>().picPlot->Cls();
}

void PlotFocus(const focuscore::FocusRunTable& table, int16_t tolerance) {
    vb::Form<frmFocusPlot>().PlotFocus(table, tolerance);
}

void FocusHistogramPlot(const focuscore::FocusRunTable& table) {
    vb::Form<frmFocusHistogram>().FocusHistogramPlot(table);
}
