#pragma once
// MaxIm DL's camera-control dialog, reached through its windows where the automation
// interface falls short (MaxIm before version 5): its tabs, the fields of its Settings and
// Expose pages, whether the camera is connected, whether the Inspect page shows, and the
// filter when the camera object cannot say.
//
// A field is found by the text of the label in front of it, exactly as the dialog shows it
// ("&Width" is not "Width"): the dialog "MaxIm CCD", its page, the first "Static" label of
// that text, then the first empty "Edit" box after the label. The first step that fails is
// reported ("Could not find ..." into strMessage, logged, shown for 5 s).

#include <QString>
#include <cstdint>

#include "platform/win/Desktop.h"

// The tabs the program selects: the Expose page, the Settings page, and the page it leaves
// the dialog on.
void SelectMaxImCCDTab0();
void SelectMaxImCCDTab1();
void SelectMaxImCCDTab4();
// Hands the dialog to the user on its Settings page, in front.
void SelectMaxImCCDSettingsDialog();

// The Settings page's field of that label ("" when not found, or when the camera program is
// not MaxIm).
QString GetTextFromMaxImCCDSettingsDialog(const QString& label);
void SetTextToMaxImCCDSettingsDialog(const QString& label, const QString& value);
// Whether the Settings page has that label; only a missing dialog or page is reported.
bool MaxImCCDSettingsLabelExists(const QString& label);
QString GetTextFromMaxImCCDExposePage(const QString& label);
void SetTextToMaxImCCDExposePage(const QString& label, const QString& value);

// The text of another program's control, and setting it.
QString GetControlText(win::HWND hwnd);
void SetWindowText(win::HWND hwnd, const QString& text);

// The Connect button on the dialog's Setup page is latched down. The dialog is "MaxIm CCD"
// for major version 4 and "Camera Control" from 5 on; a missing dialog or page is reported
// and reads as False.
bool MaxImCameraIsConnected();
// MaxIm before 5 shows the dialog's Inspect page.
bool MaxImInspectWindowIsVisible();
// The filter in use: the camera's, or, when the camera cannot say, MaxIm's stored one
// (errors of that fallback reach the caller).
int16_t GetMaxImFilter();
