#include "app/frmPopupMsg.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextOption>
#include <algorithm>

#include "common/ProgramServices.h"
#include "common/ProgramState.h"
#include "common/modUtility.h"
#include "platform/vb/Clock.h"
#include "platform/vb/EventGuard.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/SysInfo.h"

int16_t intPopupTimer = 0;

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

double NowSeconds() {
    return vb::Clock::Instance().NowMs() / 1000.0;
}

// A stored whole number; fallback when the setting is empty or not a number (edited by
// hand), and the value held within [low, high].
int32_t WholeSetting(const char* name, int32_t fallback, int32_t low, int32_t high) {
    const std::string text =
        Services().GetProfileValue(name, QString::number(fallback)).trimmed().toStdString();
    if (!vb::IsNumericText(text, vb::FormatDecimalSeparator())) return fallback;
    const double v = vb::RoundHalfEven(vb::CDblText(text, vb::FormatDecimalSeparator()));
    return static_cast<int32_t>(std::clamp(v, static_cast<double>(low), static_cast<double>(high)));
}
}  // namespace

void ShowPopupMessage(QString& text, double seconds) {
    if (!boolPopupMsgEnable) return;
    try {
        Services().Pump();
        auto& popup = vb::Form<frmPopupMsg>();
        if (IsFormLoaded("frmPopupMsg")) popup.Unload();
        Services().Pump();
        Services().SaveProfileValue("PopupTimer", QString::fromStdString(vb::NumberText(seconds)));
        popup.txtMsg->SetText(text);
        popup.Show();
        Services().Pump();
        popup.EnsureActivated();
    } catch (const vb::VbError&) {
        text.clear();
    }
}

frmPopupMsg::frmPopupMsg() : vb::VbForm("frmPopupMsg") {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    txtDummy = new vb::VbTextBox(this, "txtDummy");
    txtMsg = new vb::VbMultiLineTextBox(this, "txtMsg");
    Timer1 = new vb::VbTimer(this, "Timer1", kTickMs, false);
    titleBar_ = new QLabel(this);
    titleBar_->setObjectName("titleBar");
    titleBar_->setAlignment(Qt::AlignCenter);
    titleBar_->setAutoFillBackground(true);
    titleBar_->setBackgroundRole(QPalette::Highlight);
    titleBar_->setForegroundRole(QPalette::HighlightedText);
    titleBar_->installEventFilter(this);

    // The small box takes the keyboard focus when the window opens; nothing reads it.
    vb::MoveTwips(txtDummy, 0, 0, 15, 15);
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

    Timer1->OnTimer([this] { Timer1_Timer(); });
}

void frmPopupMsg::InitializeComponent() {
    setWindowTitle("");
    vb::MoveTwips(this, Left(), Top(), kDesignWidth, kDesignHeight);
    vb::MoveTwips(txtMsg, kMsgLeft, kMsgTop, kMsgWidth, kMsgHeight);
    txtMsg->setFrameStyle(QFrame::NoFrame);
    txtMsg->SetText("");
    titleBar_->hide();
    Timer1->SetInterval(kTickMs);
    Timer1->SetEnabled(false);
}

void frmPopupMsg::Form_Load() {
    if (boolAutoFocusOnTop) SetFormOnTop(*this);
}

void frmPopupMsg::Form_Activate() {
    ++activations_;
    // No pop-ups while a stop is in progress, except the wait for a focuser that cannot halt.
    if (Services().StopRequested() && !boolFocuserCannotHalt) {
        txtMsg->SetText("");
        Unload();
        return;
    }
    SizeForm_TextBox(txtMsg);
    targetTop_ = WholeSetting("PopupMsgTop", 0, INT32_MIN, INT32_MAX);
    targetLeft_ = WholeSetting("PopupMsgLeft", 0, INT32_MIN, INT32_MAX);
    if (targetTop_ < 1 || targetLeft_ < 1) {
        const win::WorkArea area = win::WorkAreaTwips();
        targetTop_ = vb::CLng(area.height / 2 + ScaleHeight() / 2);
        targetLeft_ = vb::CLng(area.width / 2);
    }
    FitFormOnScreen(*this, targetTop_, targetLeft_);
    Services().Pump();
    intPopupTimer =
        static_cast<int16_t>(WholeSetting("PopupTimer", kDefaultSeconds, 0, kMaxSeconds));
    startTime_ = NowSeconds();
    endTime_ = startTime_ + intPopupTimer;
    Timer1->SetInterval(kTickMs);
    Timer1->SetEnabled(true);
    Services().Pump();
}

void frmPopupMsg::EnsureActivated() {
    if (!IsLoaded() || isActiveWindow()) return;
    const int before = activations_;
    activateWindow();
    Services().Pump();
    if (IsLoaded() && activations_ == before) Form_Activate();
}

void frmPopupMsg::Form_Deactivate() {
    SaveFormPosition();
}

void frmPopupMsg::SizeForm_TextBox(vb::VbMultiLineTextBox* box) {
    setFont(box->font());
    const QFontMetrics fm(box->font());
    const QStringList lines = box->Text().split("\r\n");
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
    const double w = vb::TwipsFromPixelsX(widest) + kTextMarginTwips;
    const double h =
        vb::TwipsFromPixelsY(fm.lineSpacing() * static_cast<int>(lines.size())) + kTextMarginTwips;
    box->setFrameStyle(QFrame::Box | QFrame::Plain);
    box->setLineWidth(kBoxFramePixels);
    if (box->width() == vb::PixelsFromTwipsX(w) && box->height() == vb::PixelsFromTwipsY(h)) return;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const double windowW = w + kWindowMarginTwips, windowH = h + kWindowMarginTwips;
    Move(vb::TwipsFromPixelsX(screen.width()) / 2 - windowW / 2,
         vb::TwipsFromPixelsY(screen.height()) / 2 - windowH / 2, windowW, windowH);
    vb::MoveTwips(box, vb::TwipsLeft(box), vb::TwipsTop(box), w, h);
}

void frmPopupMsg::SaveFormPosition() {
    Services().SaveProfileValue("PopupMsgTop", QString::number(vb::CLng(Top())));
    Services().SaveProfileValue("PopupMsgLeft", QString::number(vb::CLng(Left())));
}

void frmPopupMsg::Timer1_Timer() {
    if (!Services().StopRequested() || boolFocuserCannotHalt) {
        if (NowSeconds() < endTime_) {
            Services().Pump();
            return;
        }
    }
    CloseMessage();
}

void frmPopupMsg::CloseMessage() {
    Timer1->SetEnabled(false);
    setWindowTitle("");
    txtMsg->SetText("");
    Unload();
    moveArmed_ = false;
}

void frmPopupMsg::ShowTitleBar() {
    titleBar_->setText(windowTitle());
    const QSize bar = titleBar_->sizeHint() + QSize(kTitleBarPaddingPixels, kTitleBarPaddingPixels);
    // The window widens to show the whole title; the message stays in its middle.
    const int w = std::max(width(), bar.width());
    const int dx = (w - width()) / 2;
    for (QWidget* child : {static_cast<QWidget*>(txtMsg), static_cast<QWidget*>(txtDummy)})
        child->move(child->x() + dx, child->y() + bar.height());
    setGeometry(x() - dx, y(), w, height() + bar.height());
    titleBar_->setGeometry(0, 0, w, bar.height());
    titleBar_->show();
    titleBar_->raise();
}

void frmPopupMsg::Form_Click() {
    try {
        if (moveArmed_) {
            SaveFormPosition();
            CloseMessage();
            return;
        }
        setWindowTitle("Move popup (click again)");
        ShowTitleBar();
        Timer1->SetEnabled(false);
        moveArmed_ = true;
        startTime_ = NowSeconds();
        endTime_ = startTime_ + kMoveSeconds;
        Timer1->SetInterval(kTickMs);
        Timer1->SetEnabled(true);
        int32_t top = vb::CLng(Top()), left = vb::CLng(Left());
        // Follow the window while the user drags it, until the second click or the timer ends it.
        while (IsLoaded() && moveArmed_ && Timer1->Enabled()) {
            top = vb::CLng(Top());
            left = vb::CLng(Left());
            WaitSeconds(kMoveRecordSeconds);
        }
        Services().SaveProfileValue("PopupMsgTop", QString::number(top));
        Services().SaveProfileValue("PopupMsgLeft", QString::number(left));
    } catch (const vb::VbError&) {
        // a failing click or save ends the handler without a message
    }
}

void frmPopupMsg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        vb::RunEventHandler("frmPopupMsg Form_Click", [this] { Form_Click(); });
}

bool frmPopupMsg::eventFilter(QObject* watched, QEvent* event) {
    // The title bar of a move: dragging it moves the window.
    if (watched == titleBar_) {
        if (event->type() == QEvent::MouseButtonPress) {
            dragFrom_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() -
                        frameGeometry().topLeft();
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragFrom_);
            return true;
        }
    }
    return vb::VbForm::eventFilter(watched, event);
}

void frmPopupMsg::paintEvent(QPaintEvent* event) {
    vb::VbForm::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));  // the thin fixed border
}
