#pragma once
// Brindlecourt's camera-program window utilities: finding CCDSoft's main window and
// MaxIm DL's windows, MaxIm DL's version and camera connection as its window shows it, the
// version test of a program file, and starting CCDSoft and waiting for it. The shared
// link's FindMaxImProcess and FindOpenWindowTitle serve both programs and are used as they
// are (call them with ::).
//
// InstallBrindlecourtWindowFinders() puts the finders here in place of the shared link's
// own, so that its shared procedures (raising the camera program, disconnecting MaxIm
// DL's camera, CCDSoft's window) use Brindlecourt's editions.

#include <QString>
#include <cstdint>
#include <optional>

#include "platform/win/Desktop.h"

namespace brindlecourt {

// CCDSoft's main window: a title containing "CCDSoft" (letter case respected) that also
// contains "Image" (the search ends there) or is exactly 8 characters long. Its thread is
// the result (0 for none); its handle, process and thread are kept in the shared link's
// lngCCDSoftWindow, lngCCDSoftProcessID and lngCCDSoftThreadID, all cleared first.
int32_t FindCCDSoftWindow();
// The parent of MaxIm DL's camera dialog ("MaxIm CCD", or "Camera Control" from version
// 5); 0, with a log line, when either is missing.
win::HWND GetMaxImMainWindow();
// MaxIm DL's version from an application object of its own; 0 on any failure.
float GetMaxImVersion();
// Whether the "&Connect" button of the "Setup" page of MaxIm DL's camera dialog (as
// GetMaxImMainWindow finds it) is latched down. A missing dialog or page is logged and
// shown for 5 s and reads False.
bool MaxImCameraIsConnected();

// Whether the file's product version is at least minVersion, comparing the first three
// parts as whole numbers (a missing part counts as 0). version receives the version read,
// or "Unknown" when the setting "ImagingSWVersionCheck" is 0 (then always True).
bool FileVersionIsRecent(const QString& fileName, const QString& minVersion, QString& version);

// How long OpenProgramAndWait waits for CCDSoft's window and then its readiness, seconds.
inline constexpr double kProgramOpenSeconds = 60;
// Starts the program registered at filePath (no arguments, its folder as working folder)
// and waits, at most kProgramOpenSeconds, until CCDSoft's window is open and it is ready
// for input. A start that fails, or a window or readiness that does not come in time, is
// logged ("Unable to open " and the file name).
void OpenProgramAndWait(const QString& filePath);

// A stored check value: 0 for none, 1 for true, 0 for false.
int16_t SettingToCheckValue(std::optional<bool> value);

void InstallBrindlecourtWindowFinders(bool install = true);

}  // namespace brindlecourt
