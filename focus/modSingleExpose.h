#pragma once
// The Expose command (the main window's Expose button): one sub-frame exposure around the
// current star centre at the autofocus binning, the star measured, its new centre and
// half-flux radius stored; a star cut by the frame's edge is tried in up to three wider
// frames.

void cmdSingleExpose_Click();
