#pragma once
// What the focus engine's commands (Focus, Find, Expose, Select) share: the main window, the
// log and pop-ups through the program's services, the stop test, number texts, the busy
// test of the V-curve window's Run button, a command's buttons on both windows, the Optec
// TCF's compensation around a command, the camera link at the start, and the restore of the
// user's camera settings at the end.

#include <QString>
#include <cstdint>

#include "platform/vb/core/VbError.h"

class frmMain;

namespace focuscmd {

inline constexpr const char* kOptecTcf = "OptecTCF.Focuser";
inline const QString kBr = QStringLiteral("\r\n");

frmMain& Main();
void Log(const QString& text);
bool Stopped();
// A pop-up for the message time of the main window.
void ShowForMessageTime(const QString& text);
QString Fmt(double v, const char* pattern);

// The V-curve window's Run button shows the button face (or the window has none).
bool VCurveRunButtonIdle();
// The button of that name on the main window and, while it is loaded, on the compact window.
void PaintCommandButtons(const char* name, int32_t color);

// The TCF's compensation off for the command's focuser work, and back on after it, when the
// focuser is the Optec TCF and the command runs on its own (ranOnItsOwn).
void TcfCompensationOff(bool ranOnItsOwn);
void TcfCompensationOn(bool ranOnItsOwn);

// The camera program linked for the command: MaxIm before 5 is linked when linkOlderMaxIm
// is set, and its Inspect page is left for the page the program keeps. Answers whether the
// camera is linked now.
bool CameraLinkUp(bool linkOlderMaxIm);
// "Failed to start camera!" with its hint in strErrorMessage, shown for the message time and
// logged.
void ReportCameraLinkDown();

// The user's camera settings written back unless another operation pressed the command
// (scripted); the flag is cleared either way. passOverErrors: an error of the restore is
// dropped, as the error ends need.
void RestoreUnlessScripted(bool& scripted, bool passOverErrors = false);

// One step of an error end: an error in it, of any kind, is dropped so that the rest of the
// end runs.
template <typename F>
void TolerantStep(F&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

}  // namespace focuscmd
