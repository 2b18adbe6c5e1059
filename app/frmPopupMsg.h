#pragma once
// The pop-up message: a small window without a title that shows a text for a number of
// seconds and closes itself. Only one exists at a time; a new message replaces it. The
// user can move it (click once: a title bar appears for 5 s to drag it by; click again:
// the place is kept in "PopupMsgTop" and "PopupMsgLeft", twips).

#include <QString>
#include <cstdint>

#include "common/PopupWindowBase.h"

// The display time of the pop-up on the screen, whole seconds.
extern int16_t intPopupTimer;

// Shows text for seconds while pop-ups are switched on (boolPopupMsgEnable); a pop-up on
// the screen is closed first. On a failure text is emptied.
void ShowPopupMessage(QString& text, double seconds);

class frmPopupMsg : public PopupWindowBase {
    Q_OBJECT
  public:
    frmPopupMsg();

    // The current display's end on the clock, milliseconds.
    double EndTime() const { return endTime_; }

    static constexpr double kMoveSeconds = 5;          // how long a move stays armed
    static constexpr double kMoveRecordSeconds = 0.1;  // how often a move records the place
    static constexpr int16_t kDefaultSeconds = 5;      // display time when none is stored
    static constexpr int16_t kMaxSeconds = INT16_MAX;  // what the display count can hold

  protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Click() override;

  private:
    void Timer1_Timer();

    int32_t targetTop_ = 0;
    int32_t targetLeft_ = 0;
    double startTime_ = 0;
    double endTime_ = 0;
};
