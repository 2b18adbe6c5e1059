#pragma once
// The waits and the window test that every part of the programs uses.

#include <QString>
#include <memory>

#include "platform/ascom/Util.h"

// The platform's utility object; created by the main window's load, released at shut-down.
// WaitSeconds waits through it.
extern std::shared_ptr<ascom::IUtil> objAscomUtil;

// Timed wait that lets messages run: seconds * 1000 milliseconds through objAscomUtil.
// Raises "Object variable or With block variable not set" (91) while there is no utility
// object.
void WaitSeconds(double seconds);

// Short pause: counts to 150000 and lets pending messages run at every 1000th count
// (150 times); reads no clock.
void PauseWithDoEvents();

// True when a window of exactly this name (case-sensitive) is loaded.
bool IsFormLoaded(const QString& name);

// How many times PauseWithDoEvents lets messages run.
inline constexpr int kPauseCount = 150000;
inline constexpr int kPausePumpEvery = 1000;
