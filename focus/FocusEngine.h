#pragma once
// Puts the focus engine into the main window at start-up: the Focus, Find, Expose and Select
// buttons' clicks, the start-position procedure the settings controls call, and the two start
// watchdogs.

class frmMain;

void InstallFocusEngine(frmMain& main);
