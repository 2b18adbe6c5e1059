#pragma once
// What the files of the imaging-software link share among themselves: the branch on the
// camera program, the objects with the error of an empty object, the two report forms, the
// bounded wait that ends on the stop request, and the main window's controls that the link
// reads (by name: the link sits below the windows of either program).

#include <QString>
#include <algorithm>
#include <climits>
#include <cmath>

#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "devices/camera/modComponents.h"
#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

namespace cameralink {

enum class CameraProgram { Other, MaxIm, CCDSoft };
CameraProgram ActiveCameraProgram();

// The program-wide objects; an empty one raises 91, as a call on Nothing does.
camera::IMaxImCCDCamera& MaxImCamera();
camera::ICCDSoftCamera& CCDSoftCamera();
camera::ICCDSoftImage& CCDSoftImage();
camera::IMaxImApplication& MaxImApplication();

// The device report: strErrorMessage = source " Error " number ": " description CR LF label,
// shown for 5 s, then logged.
void ReportCameraError(const vb::VbError& e, const QString& label);
// How many camera errors have been reported so far: a procedure that reads several
// properties tells from it whether any of its reads failed (and gave 0).
int CameraErrorsReported();
// A missing window or field of another program: strMessage = text, logged, shown for 5 s.
void ReportMissing(const QString& text);

// Runs body; an error ends it with the device report of label and gives onFailure.
template <typename R, typename F>
R Reported(const QString& label, R onFailure, F&& body) {
    try {
        return body();
    } catch (const vb::VbError& e) {
        ReportCameraError(e, label);
        return onFailure;
    }
}
template <typename F>
void Reported(const QString& label, F&& body) {
    try {
        body();
    } catch (const vb::VbError& e) {
        ReportCameraError(e, label);
    }
}

inline bool StopRequested() {
    return Services().StopRequested();
}
inline void Log(const QString& text) {
    Services().AddToLog(text);
}
// Logs text and shows it for the message time.
void LogAndShowForMessageTime(const QString& text);

// A wait that counts seconds down in passes of 0.1 s while `waiting` answers true, and ends
// at once when the stop request is set. The passes are counted whole, so a countdown of
// 180 s is 1800 passes and no more.
class Countdown {
  public:
    static constexpr double kPollSeconds = 0.1;

    explicit Countdown(double seconds) {
        const double passes = std::ceil(seconds / kPollSeconds - 1e-9);
        passes_ = passes > 0 ? static_cast<int>(std::min<double>(passes, INT_MAX)) : 0;
    }

    // False when the stop request ended the wait.
    template <typename F>
    bool WaitWhile(F waiting) {
        while (waiting() && passes_ > 0) {
            if (StopRequested()) return false;
            WaitSeconds(kPollSeconds);
            --passes_;
            if (StopRequested()) return false;
        }
        return true;
    }
    bool Wait() {
        return WaitWhile([] { return true; });
    }
    double SecondsLeft() const { return passes_ * kPollSeconds; }

  private:
    int passes_ = 0;
};

// A control of the program's main window by its name; nullptr when it has none.
template <typename T>
T* MainWindowControl(const char* name) {
    return vb::FindControl<T>(vb::Forms::Find("frmMain"), name);
}

}  // namespace cameralink
