#pragma once
// Which focuser the program drives and the link to it: the chooser, creating the driver
// object (or the RoboFocus control program's object) and opening its link after the link
// delay, the driver's setup dialog, disconnecting, and the profile entry that lets the
// chooser list the RoboFocus control program when only that is installed.
//
// Program settings: "MyFocuserID" (the chosen identifier, default empty) and
// "FocuserLinkDelay" (seconds between creating the object and opening the link; -999, the
// default, means unset and is stored as "0").
//
// The main window's controls are reached by name: txtFocuserName, txtFocuserSelectionStatus,
// txtFocuserPosition, txtTemperature, the menus mnuTempLog and mnuTempComp, the timer
// tmrFocuserConnect, the tab control SSTab1 and the button cmdLog; the jog window's cmdIn,
// cmdMoveTo and cmdOut.

#include <QString>
#include <memory>

#include "platform/ascom/Chooser.h"

// The chooser, created at every choice and kept.
extern std::shared_ptr<ascom::IChooser> objChooser;

// Lets the user choose the focuser driver (the program's own focuser hub is refused and
// the chooser asked again; a cancel gives the empty identifier); sets strFocuserProgID,
// strFocuserName, txtFocuserName and "MyFocuserID".
void ChooseFocuser();
// Creates the focuser object for strFocuserProgID and opens the link, by kind.
void ConnectFocuser();
// The two ways of creating and linking: an ASCOM driver, the RoboFocus control program.
void LoadFocuser();
void LoadRoboFocus();
// Closes the link and releases the object.
void DisconnectFocuser();
// Runs the driver's own setup dialog (on a fresh driver object, also for the RoboFocus).
void SetupFocuser();

// The link state of the focuser object. Reading reports an error and answers False; setting
// a driver's link makes up to three attempts, waiting out a missing object or a driver error.
bool FocuserCommPortLink();
void FocuserCommPortLink(bool value);

// The description under which the driver is registered (empty after a reported error).
QString GetFocuserFriendlyName(const QString& progId);
// At start-up: registers "RoboFocusDummy.Focuser" (description "RoboFocus") when only the
// control program is installed, and removes it once the RoboFocus ASCOM driver is.
void CheckRoboFocusIsInASCOM();
// "FocuserLinkDelay", seconds.
double GetFocuserLinkDelay();

// The jog window's In, Move To and Out buttons, while that window is loaded.
void EnableMoveFocuserButtons();
void DisableMoveFocuserButtons();
