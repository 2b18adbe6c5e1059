#pragma once
// Starting or attaching to the chosen camera program and linking its camera: LaunchMaxIm
// and LaunchCCDSoft, with the test that MaxIm DL answers automation. A pop-up asks the
// user to wait while a launch runs; the launch closes it. Programs are started only from
// the path registered for their camera identifier, without arguments.

namespace brindlecourt {

// Creates objMaxImCamera and reads its DisableAutoShutdown: False when either fails.
bool MaxImSupportsScripting();
// A MaxIm DL that is not registered is reported ("Could not find MaxIm DL on this
// computer"); any failure on the way ends in "Could not start MaxIm".
void LaunchMaxIm();
// Failures of its calls reach the caller.
void LaunchCCDSoft();

}  // namespace brindlecourt
