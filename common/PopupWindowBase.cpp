/*
 * Implements the frameless pop-up message window that the programs' own pop-ups derive from. The
 * constructor builds the controls, and InitializeComponent puts them back to the design size.
 * SizeForm_TextBox fits the box and window to the message and centres them on the primary screen.
 * A move runs through MoveClick: the first click adds a title bar and blocks in FollowMove until
 * the timer stops, the window unloads or a second click (MoveClick again) stores the place and
 * closes. eventFilter turns drags on the title bar into window moves.
 */
#include "common/PopupWindowBase.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextOption>
#include <algorithm>

#include "common/ProgramServices.h"
#include "platform/vb/EventGuard.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbMath.h"

namespace {
// Design: the window's inner area and the message box in it, twips.
constexpr double kDesignWidth = 1140, kDesignHeight = 585;
constexpr double kMsgLeft = 110, kMsgTop = 110, kMsgWidth = 920, kMsgHeight = 365;
constexpr int kMessagePointSize = 12;
// The box's frame and text margin in pixels, which make up the 120-twip text margin.
constexpr int kBoxFramePixels = 1;
constexpr int kBoxTextMarginPixels = 3;
// Room around the title text of a move's title bar.
constexpr int kTitleBarPaddingPixels = 12;
}  // namespace

PopupWindowBase::PopupWindowBase() : vb::VbForm("frmPopupMsg") {
    // Without a system frame, paintEvent draws the border and titleBar_ stands in for a title
    // during a move.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    txtDummy = new vb::VbTextBox(this, "txtDummy");
    txtMsg = new vb::VbMultiLineTextBox(this, "txtMsg");
    // The closing timer starts disabled; MoveClick and derived windows switch it on.
    Timer1 = new vb::VbTimer(this, "Timer1", kTickMs, false);
    titleBar_ = new QLabel(this);
    titleBar_->setObjectName("titleBar");
    titleBar_->setAlignment(Qt::AlignCenter);
    titleBar_->setAutoFillBackground(true);
    titleBar_->setBackgroundRole(QPalette::Highlight);
    titleBar_->setForegroundRole(QPalette::HighlightedText);
    // Lets eventFilter see the title bar's presses and moves before the label does.
    titleBar_->installEventFilter(this);

    // The small box takes the keyboard focus when the window opens; nothing reads it.
    vb::MoveTwips(txtDummy, 0, 0, 15, 15);
    // The dummy box comes first in the tab order, so it rather than the message takes the focus.
    setTabOrder(txtDummy, txtMsg);
    txtMsg->setReadOnly(true);
    txtMsg->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtMsg->document()->setDocumentMargin(kBoxTextMarginPixels);
    QTextOption centred(Qt::AlignHCenter);
    centred.setWrapMode(QTextOption::NoWrap);  // the window is sized to the widest line
    txtMsg->document()->setDefaultTextOption(centred);
    QFont font("DejaVu Sans", kMessagePointSize);
    font.setStyleHint(QFont::SansSerif);
    txtMsg->setFont(font);
    txtMsg->raise();
}

void PopupWindowBase::InitializeComponent() {
    setWindowTitle("");
    // Keeps the window's current left and top and resets only its size; the title bar from a past
    // move is hidden below.
    vb::MoveTwips(this, Left(), Top(), kDesignWidth, kDesignHeight);
    vb::MoveTwips(txtMsg, kMsgLeft, kMsgTop, kMsgWidth, kMsgHeight);
    txtMsg->setFrameStyle(QFrame::NoFrame);
    txtMsg->SetText("");
    titleBar_->hide();
    Timer1->SetInterval(kTickMs);
    Timer1->SetEnabled(false);
}

void PopupWindowBase::EnsureActivated() {
    // Nothing to do when unloaded or already active.
    if (!IsLoaded() || isActiveWindow()) return;
    // activations_ is noted before activating so a Form_Activate run during the pump shows up as a
    // changed count.
    const int before = activations_;
    activateWindow();
    Services().Pump();
    // Form_Activate is called directly only when the pump delivered no activation, so the handler
    // runs whether or not the desktop activated the window.
    if (IsLoaded() && activations_ == before) Form_Activate();
}

void PopupWindowBase::Form_Deactivate() {
    SaveFormPosition();
}

void PopupWindowBase::SizeForm_TextBox(vb::VbMultiLineTextBox* box) {
    setFont(box->font());
    const QFontMetrics fm(box->font());
    // Lines are split on CR LF only; text with bare LF counts as one long line.
    const QStringList lines = box->Text().split("\r\n");
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
    // Example: a widest line of 600 pixels at 15 twips per pixel gives 9000 + 120 = 9120 twips of
    // box width, and the window is 9120 + 220 = 9340.
    const double w = vb::TwipsFromPixelsX(widest) + kTextMarginTwips;
    const double h =
        vb::TwipsFromPixelsY(fm.lineSpacing() * static_cast<int>(lines.size())) + kTextMarginTwips;
    box->setFrameStyle(QFrame::Box | QFrame::Plain);
    box->setLineWidth(kBoxFramePixels);
    // A box already at the fitted size leaves the window where it is; the frame is still set
    // above.
    if (box->width() == vb::PixelsFromTwipsX(w) && box->height() == vb::PixelsFromTwipsY(h)) return;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const double windowW = w + kWindowMarginTwips, windowH = h + kWindowMarginTwips;
    // Centring: half the screen's width in twips minus half the window's width, and likewise for
    // the top.
    Move(vb::TwipsFromPixelsX(screen.width()) / 2 - windowW / 2,
         vb::TwipsFromPixelsY(screen.height()) / 2 - windowH / 2, windowW, windowH);
    // The box keeps its own left and top and takes only the new size.
    vb::MoveTwips(box, vb::TwipsLeft(box), vb::TwipsTop(box), w, h);
}

void PopupWindowBase::CloseMessage() {
    // The timer goes off first so it cannot tick while the window is being emptied and unloaded.
    Timer1->SetEnabled(false);
    setWindowTitle("");
    txtMsg->SetText("");
    Unload();
    // Clearing the flag after Unload ends an armed FollowMove loop at its next check.
    moveArmed_ = false;
}

PopupWindowBase::Place PopupWindowBase::FollowMove(const std::function<void()>& pause) {
    // Starts from the current place, so when the loop never runs the window's present place is
    // answered.
    Place place{vb::CLng(Top()), vb::CLng(Left())};
    // The place is recorded before each pause, so a move made during the last pause is not in the
    // answer.
    while (IsLoaded() && moveArmed_ && Timer1->Enabled()) {
        place = {vb::CLng(Top()), vb::CLng(Left())};
        pause();
    }
    return place;
}

std::optional<PopupWindowBase::Place> PopupWindowBase::MoveClick(
    const std::function<void()>& restartTimer, const std::function<void()>& pause) {
    // Second click of a move: the place is stored before CloseMessage unloads the window.
    if (moveArmed_) {
        SaveFormPosition();
        CloseMessage();
        return std::nullopt;
    }
    setWindowTitle("Move popup (click again)");
    ShowTitleBar();
    // The timer is stopped before restartTimer and the interval reset, then started afresh so the
    // move gets a full closing time.
    Timer1->SetEnabled(false);
    moveArmed_ = true;
    restartTimer();
    Timer1->SetInterval(kTickMs);
    Timer1->SetEnabled(true);
    // Blocks here, pausing through the caller, until the move ends.
    return FollowMove(pause);
}

void PopupWindowBase::SaveFormPosition() {
    // CLng rounds to whole twips; a store that throws VbError leaves the old place.
    try {
        Services().SaveProfileValue("PopupMsgTop", QString::number(vb::CLng(Top())));
        Services().SaveProfileValue("PopupMsgLeft", QString::number(vb::CLng(Left())));
    } catch (const vb::VbError&) {
        // a place that cannot be stored is simply not kept
    }
}

void PopupWindowBase::ShowTitleBar() {
    titleBar_->setText(windowTitle());
    // The bar is the label's preferred size plus 12 pixels in each direction.
    const QSize bar = titleBar_->sizeHint() + QSize(kTitleBarPaddingPixels, kTitleBarPaddingPixels);
    // The window widens to show the whole title; the message stays in its middle.
    const int w = std::max(width(), bar.width());
    // Example: a 200-pixel window and a 260-pixel bar give w = 260 and dx = 30. The children shift
    // right 30 and the window left 30, so the message stays put horizontally.
    const int dx = (w - width()) / 2;
    for (QWidget* child : {static_cast<QWidget*>(txtMsg), static_cast<QWidget*>(txtDummy)})
        child->move(child->x() + dx, child->y() + bar.height());
    // The window grows downward by the bar's height, and the children were moved down by the same
    // amount above.
    setGeometry(x() - dx, y(), w, height() + bar.height());
    titleBar_->setGeometry(0, 0, w, bar.height());
    titleBar_->show();
    titleBar_->raise();
}

void PopupWindowBase::mousePressEvent(QMouseEvent* event) {
    // Only the left button counts; RunEventHandler runs Form_Click under the handler's name.
    if (event->button() == Qt::LeftButton)
        vb::RunEventHandler("frmPopupMsg Form_Click", [this] { Form_Click(); });
}

bool PopupWindowBase::eventFilter(QObject* watched, QEvent* event) {
    // The title bar of a move: dragging it moves the window.
    if (watched == titleBar_) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The cursor's offset from the frame's top-left is kept so the window does not jump to
            // the cursor when dragging starts.
            dragFrom_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() -
                        frameGeometry().topLeft();
            // Returning true consumes the event so the label does nothing further with it.
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragFrom_);
            return true;
        }
    }
    // Every other object and event goes to the base form's filter.
    return vb::VbForm::eventFilter(watched, event);
}

void PopupWindowBase::paintEvent(QPaintEvent* event) {
    vb::VbForm::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // Shrinking by one pixel keeps the right and bottom lines inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));  // the thin fixed border
}
