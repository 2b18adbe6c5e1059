#pragma once
// What the focus run asks of the focus plot and focus histogram windows.

#include <cstdint>

#include "focus/core/FocusRunTable.h"

// Show the windows (modeless), loading them when needed.
void ShowFocusPlotWindow();
void ShowFocusHistogramWindow();
// A loaded plot window at the run's start: both boxes cleared, "Mean Best Focus" over the
// lower one, lblPlot empty and visible only with convergence, Accept disabled.
void PrepareFocusPlot(bool convergenceEnabled);
void EnableFocusPlotAccept(bool enabled);
void ClearFocusHistogram();
// Redraw the windows from the sample table (their errors are reported, not raised).
void PlotFocus(const focuscore::FocusRunTable& table, int16_t tolerance);
void FocusHistogramPlot(const focuscore::FocusRunTable& table);
