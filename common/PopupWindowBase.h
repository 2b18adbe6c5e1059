#pragma once
// What the pop-up windows of both programs share: a window without a title that holds the
// message box, a small box that takes the focus and the closing timer; fitting the window
// to its message; storing its place ("PopupMsgTop", "PopupMsgLeft", twips, through the
// program's settings) when asked and when it loses the focus; and the title bar a move
// shows, by which the user drags it. Each program derives its own frmPopupMsg with its
// load, activation, timer and click handlers.

#include <QPoint>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

class QLabel;

class PopupWindowBase : public vb::VbForm {
    Q_OBJECT
  public:
    PopupWindowBase();

    vb::VbMultiLineTextBox* txtMsg;
    vb::VbTextBox* txtDummy;
    vb::VbTimer* Timer1;

    // Fits the window to the box's text and the box to it, centred on the screen.
    void SizeForm_TextBox(vb::VbMultiLineTextBox* box);
    // Stores the window's top and left in "PopupMsgTop" and "PopupMsgLeft".
    void SaveFormPosition();
    // Runs the activation when the desktop did not activate the shown window.
    void EnsureActivated();
    // A move is armed: the first click gave the window its title bar.
    bool MoveArmed() const { return moveArmed_; }

    static constexpr int kTickMs = 250;                // closing timer
    static constexpr double kTextMarginTwips = 120;    // text to box edge, both sides
    static constexpr double kWindowMarginTwips = 220;  // box to window edge, both sides

  protected:
    void InitializeComponent() override;
    void Form_Deactivate() override;
    // A click on the window (not on its title bar).
    virtual void Form_Click() {}
    // Shows the caption as a title bar above the message, widening the window as needed.
    void ShowTitleBar();
    // The message closed: the timer off, the caption and the text emptied, the window
    // unloaded, no move armed.
    void CloseMessage();
    // A window's place, twips.
    struct Place {
        int32_t top = 0, left = 0;
    };
    // Follows the window while the user drags it, until the second click or the closing
    // timer ends the move; pause waits one recording interval. Answers the place last seen.
    Place FollowMove(const std::function<void()>& pause);
    // A click of the move: the first click titles the window "Move popup (click again)",
    // shows the title bar, restarts the closing timer with restartTimer (which sets the
    // move's time) and follows the drag; the place last seen is answered, for the program to
    // store. A click while a move is armed stores the place, closes the message and answers
    // nothing.
    std::optional<Place> MoveClick(const std::function<void()>& restartTimer,
                                   const std::function<void()>& pause);
    bool moveArmed_ = false;
    // Subclasses count their activations here, so EnsureActivated can tell whether one ran.
    int activations_ = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* titleBar_;
    QPoint dragFrom_;
};
