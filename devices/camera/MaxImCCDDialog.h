#pragma once
// MaxIm DL's camera-control dialog, reached through its windows where the automation
// interface falls short: whether the camera is connected.

// The Connect button on the dialog's Setup page is latched down. The dialog is "MaxIm CCD"
// for major version 4 and "Camera Control" from 5 on; a missing dialog or page is reported
// and reads as False.
bool MaxImCameraIsConnected();
