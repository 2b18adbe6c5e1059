#pragma once
// The Select command (the main window's Select button): the user clicks the focus star in a
// full frame that the camera program shows (or draws a box around it in the camera dialog
// when the click cannot be read); for an automation FocusAtStarCenter request the client has
// stored the star's centre instead. The star is measured in a rectangle around that point,
// the exposure lengthened while it is too faint, and the focus run is pressed on it.
//
// Its outcome is left in boolTargetStarFound, boolCannotMeasureHFD (no star found),
// boolInternalError, the stop request, sngStarXCenter/sngStarYCenter, dblFinalExposure and
// the main window's text boxes.

void cmdSelectAndFocus_Click();
