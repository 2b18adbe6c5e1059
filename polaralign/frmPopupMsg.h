#pragma once
// Brindlecourt's pop-up message: a small window without a title that shows a message for
// a number of seconds ("PopupTimer"; 5 when it is not a number) and closes itself. A new
// message replaces the one shown; a stop request closes it and keeps new ones away. One
// click gives it a title bar to drag it by for 5 s, a second click closes it; the place
// is kept in "PopupMsgTop" and "PopupMsgLeft".

#include <QString>
#include <cstdint>

#include "common/PopupWindowBase.h"

namespace brindlecourt {

// seconds: the display time as text (a number, or the text of a field such as the main
// window's message time).
void ShowPopupMessage(const QString& text, const QString& seconds);
void ShowPopupMessage(const QString& text, double seconds);

class frmPopupMsg : public PopupWindowBase {
    Q_OBJECT
  public:
    frmPopupMsg();

    // The current display's end on the clock's monotonic time, milliseconds.
    double EndTime() const { return endTime_; }

    static constexpr double kDefaultSeconds = 5;       // display time when none is stored
    static constexpr double kMoveSeconds = 5;          // how long a move stays armed
    static constexpr double kMoveRecordSeconds = 0.2;  // how often a move records the place

  protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Click() override;

  private:
    void Timer1_Timer();

    double startTime_ = 0;
    double endTime_ = 0;
};

}  // namespace brindlecourt
