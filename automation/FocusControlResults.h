#pragma once
// FocusControl's result, System, folder, acquisition and motion members: what the last
// measurement found, the active System file, the log and image folders, star acquisition
// (AcquireStar with its asynchronous start and status), focuser moves through the jog window,
// the start-up telescope setting and the program's version.

#include <QString>
#include <cstdint>

namespace automation {

// A System file a client names is read only this far.
inline constexpr qint64 kMaxClientSystemFileBytes = 1024 * 1024;
// How long an AcquireStarAsync request may wait in the queue before it counts as lost.
inline constexpr double kAcquireStarStartSeconds = 30;

// A value that a put member does not take: ignored without an error, as the member's rule
// says, and logged ("FocusControl.<member>: value <value> ignored") so that a client's mistake
// can be found.
void LogIgnored(const char* member, const QString& value);

namespace focuscontrol {

int16_t SingleExposeFrameWidth();
void SetSingleExposeFrameWidth(int16_t width);
// A position that cannot be read raises the read's error.
int32_t Position();
double StarXCenter();
void SetStarXCenter(double x);
double StarYCenter();
void SetStarYCenter(double y);
double HalfFluxDiameter();
int32_t TotalFlux();

QString SystemFileName();
void SetSystemFileName(const QString& fullPath);
QString SavedLogPath();
void SetSavedLogPath(const QString& folder);
QString SavedImagePath();
void SetSavedImagePath(const QString& folder);

bool AcquireStar();
bool AcquireStarAsync();
int16_t AcquireStarAsyncStatus();

// Moves through the jog window, inside the call. While an operation runs or is about to begin,
// or another move drives the focuser (a hub move pending included), Move only logs that it did
// not move and MoveAsyc raises Busy. MoveAsyc answers True only when the focuser reached the
// position; its status answers 0 for a move that did not.
void Move(int32_t position);
bool MoveAsyc(int32_t position);
int16_t MoveAsycStatus();

bool AutoConnectTelescope();
void SetAutoConnectTelescope(bool connect);
// "major.minor.revision" without leading zeros.
QString Version();

}  // namespace focuscontrol

// Installs the members above as FocusControl's bodies.
void InstallFocusControlResults();

}  // namespace automation
