/*
 * Gives Qt widgets the behaviour of the programs' controls. Most property accessors call Touch
 * first, so reading or setting a property loads an unloaded window. Events caused by the user
 * reach their handler through RunEventHandler, under a label built by Where. Setting a value in
 * code calls the handler directly instead; where the widget would also signal that change, a
 * setting_ or settingText_ flag mutes the signal so the handler runs once. The timer reschedules
 * itself on the program clock for as long as it is enabled and its window is loaded.
 */
#include "platform/vb/Controls.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include "platform/vb/Clock.h"
#include "platform/vb/Colors.h"
#include "platform/vb/EventGuard.h"

namespace vb {
namespace {
// Builds the handler's label from the nearest VbForm ancestor. For example, box "Name" on window
// "Main" gives "Main.Name_Change". With no such ancestor the window part stays empty, giving
// ".Name_Change".
std::string Where(const QObject* o, const char* event) {
    QString form;
    for (const QObject* p = o->parent(); p; p = p->parent())
        if (auto f = qobject_cast<const VbForm*>(p)) {
            form = f->objectName();
            break;
        }
    return (form + "." + o->objectName() + "_" + event).toStdString();
}
}  // namespace

// ---- VbCommandButton ----

VbCommandButton::VbCommandButton(VbForm* form, const QString& name, const QString& caption,
                                 int index)
    : QPushButton(caption, form), ControlBase(form, index), backColor_(vbButtonFace) {
    setObjectName(name);
    setAutoFillBackground(true);
    // Only user clicks go through here; SetValue and PostClick reach the handler by their own
    // routes.
    connect(this, &QPushButton::clicked, this,
            [this] { RunEventHandler(Where(this, "Click"), click_); });
}

void VbCommandButton::SetValue(bool pressed) {
    Touch();
    // Calls click_ directly, with no enabled check; Value = False only loads the window.
    if (pressed && click_) click_();
}

void VbCommandButton::PostClick() {
    // The QPointer makes the queued call do nothing if the button is deleted before it runs;
    // Enabled is read at that later moment, not now.
    QPointer<VbCommandButton> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->isEnabled()) RunEventHandler(Where(self, "Click"), self->click_);
        },
        Qt::QueuedConnection);
}

int32_t VbCommandButton::BackColor() const {
    Touch();
    return backColor_;
}

void VbCommandButton::SetBackColor(int32_t color) {
    Touch();
    backColor_ = color;
    Paint();
}

void VbCommandButton::Paint() {
    QPalette pal = palette();
    // A system colour returns to the style's own look: the style sheet and the palette are both
    // reset instead of being painted with a palette colour.
    if (IsSystemColor(backColor_)) {
        // The style sheet first: clearing it puts back the palette it found, which was the
        // coloured one.
        setStyleSheet(QString());
        setPalette(QPalette());
        return;
    }
    // Other values set both the Button role and a style sheet, so the face shows the colour
    // whichever of the two the style draws from.
    const QColor c = ToQColor(backColor_);
    pal.setColor(QPalette::Button, c);
    setPalette(pal);
    setStyleSheet(QStringLiteral("QPushButton { background-color: %1; }").arg(c.name()));
}

QString VbCommandButton::Caption() const {
    Touch();
    return text();
}
void VbCommandButton::SetCaption(const QString& caption) {
    Touch();
    setText(caption);
}
bool VbCommandButton::Enabled() const {
    Touch();
    return isEnabled();
}
void VbCommandButton::SetEnabled(bool enabled) {
    Touch();
    setEnabled(enabled);
}
bool VbCommandButton::Visible() const {
    Touch();
    // isHidden is true only when the button itself was hidden, so a button on a hidden window
    // still reads as visible.
    return !isHidden();
}
void VbCommandButton::SetVisible(bool visible) {
    Touch();
    setVisible(visible);
}

// ---- VbTextBox ----

VbTextBox::VbTextBox(VbForm* form, const QString& name, const QString& text, int index)
    : QLineEdit(text, form), ControlBase(form, index) {
    setObjectName(name);
    // textEdited fires only for user edits, not for setText, so SetText raises Change itself and
    // needs no mute flag.
    connect(this, &QLineEdit::textEdited, this,
            [this] { RunEventHandler(Where(this, "Change"), change_); });
}

QString VbTextBox::Text() const {
    Touch();
    return text();
}

void VbTextBox::SetText(const QString& t) {
    Touch();
    // Equal text returns early, so Change runs only on a real difference; setting "abc" twice runs
    // the handler once.
    if (t == text()) return;
    setText(t);
    if (change_) change_();
}

bool VbTextBox::Enabled() const {
    Touch();
    return isEnabled();
}
void VbTextBox::SetEnabled(bool enabled) {
    Touch();
    setEnabled(enabled);
}
bool VbTextBox::Visible() const {
    Touch();
    return !isHidden();
}
void VbTextBox::SetVisible(bool visible) {
    Touch();
    setVisible(visible);
}
bool VbTextBox::Locked() const {
    Touch();
    return isReadOnly();
}
void VbTextBox::SetLocked(bool locked) {
    Touch();
    setReadOnly(locked);
}

void VbTextBox::keyPressEvent(QKeyEvent* event) {
    // KeyDown runs first, on the Qt key code; a handler that sets the code to 0 drops the key
    // before KeyPress or the edit sees it.
    if (keyDown_) {
        int code = event->key();
        RunEventHandler(Where(this, "KeyDown"), [&] { keyDown_(code); });
        if (code == 0) return;  // dropped
    }
    const QString t = event->text();
    // KeyPress sees only keys that type exactly one character; every other key goes straight to
    // the line edit.
    if (!keyPress_ || t.size() != 1) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    int key = t.at(0).unicode();
    // Backspace is reported as 8, whatever text the event carries.
    if (event->key() == Qt::Key_Backspace) key = 8;
    RunEventHandler(Where(this, "KeyPress"), [&] { keyPress_(key); });
    if (key == 0) return;  // swallowed
    // An unchanged key passes the original event on. A rewritten one, such as 97 turned into 65,
    // is delivered as a new event with text "A" and the original key and modifiers.
    if (key == t.at(0).unicode()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent changed(event->type(), event->key(), event->modifiers(), QString(QChar(key)));
    QLineEdit::keyPressEvent(&changed);
}

namespace {
// A LostFocus handler is running: the focus it moves raises no further focus events.
bool lostFocusRunning = false;

// Focus moves between the program's own controls; not a window or a pop-up taking over.
bool IsFocusMove(const QFocusEvent* event) {
    const Qt::FocusReason r = event->reason();
    // Window activation and pop-ups are excluded; every other reason, such as Tab or a mouse
    // click, counts as a move.
    return r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason;
}
}  // namespace

void VbTextBox::focusInEvent(QFocusEvent* event) {
    // The base handler runs first, so the widget already has focus when GotFocus runs.
    QLineEdit::focusInEvent(event);
    if (IsFocusMove(event) && !lostFocusRunning && gotFocus_)
        RunEventHandler(Where(this, "GotFocus"), gotFocus_);
}

void VbTextBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!IsFocusMove(event) || lostFocusRunning || !lostFocus_) return;
    // The flag is shared by every text box, so focus moved by this handler raises no GotFocus or
    // LostFocus anywhere until the handler returns.
    lostFocusRunning = true;
    RunEventHandler(Where(this, "LostFocus"), lostFocus_);
    lostFocusRunning = false;
}

void VbTextBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    // Runs after the base handler, which in a line edit selects the word under the pointer.
    if (dblClick_) RunEventHandler(Where(this, "DblClick"), dblClick_);
}

// ---- VbMultiLineTextBox ----

VbMultiLineTextBox::VbMultiLineTextBox(VbForm* form, const QString& name, int index)
    : QPlainTextEdit(form), ControlBase(form, index) {
    setObjectName(name);
    // textChanged also fires for setPlainText, so settingText_ keeps SetText from raising Change
    // twice.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!settingText_) RunEventHandler(Where(this, "Change"), change_);
    });
}

QString VbMultiLineTextBox::Text() const {
    Touch();
    // Qt keeps line breaks as LF, and they are widened here, so "a\nb" in the widget reads as
    // "a\r\nb".
    return toPlainText().replace('\n', "\r\n");
}

void VbMultiLineTextBox::SetText(const QString& t) {
    Touch();
    // The comparison uses the CR LF form, so setting "a\r\nb" on a widget holding "a\nb" counts as
    // no change.
    if (t == Text()) return;
    settingText_ = true;
    // CR LF narrows to LF; a lone LF is kept as it is and also breaks the line.
    setPlainText(QString(t).replace("\r\n", "\n"));
    settingText_ = false;
    if (change_) change_();
}

int VbMultiLineTextBox::SelStart() const {
    Touch();
    return textCursor().position();
}

void VbMultiLineTextBox::SetSelStart(int position) {
    Touch();
    QTextCursor c = textCursor();
    // The position is clamped to the plain text, in which each break is one character; 99 on "ab"
    // puts the caret at 2.
    c.setPosition(std::clamp(position, 0, static_cast<int>(toPlainText().size())));
    setTextCursor(c);
}

LabelAlignment VbMultiLineTextBox::Alignment() const {
    return alignment_;
}

void VbMultiLineTextBox::SetAlignment(LabelAlignment alignment) {
    alignment_ = alignment;
    QTextOption option = document()->defaultTextOption();
    // Every value other than vbCenter and vbRightJustify aligns left. The default text option
    // applies to every paragraph of the document.
    option.setAlignment(alignment == vbCenter         ? Qt::AlignHCenter
                        : alignment == vbRightJustify ? Qt::AlignRight
                                                      : Qt::AlignLeft);
    document()->setDefaultTextOption(option);
}

// ---- VbLabel ----

VbLabel::VbLabel(VbForm* form, const QString& name, const QString& caption, int index)
    : QLabel(caption, form),
      ControlBase(form, index),
      backColor_(vbButtonFace),
      foreColor_(vbWindowText) {
    // Paint is not called here, so the label keeps the style's own colours until a colour is set.
    setObjectName(name);
}
int32_t VbLabel::BackColor() const {
    Touch();
    return backColor_;
}
void VbLabel::SetBackColor(int32_t color) {
    Touch();
    backColor_ = color;
    Paint();
}
int32_t VbLabel::ForeColor() const {
    Touch();
    return foreColor_;
}
void VbLabel::SetForeColor(int32_t color) {
    Touch();
    foreColor_ = color;
    Paint();
}
void VbLabel::Paint() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(backColor_));
    pal.setColor(QPalette::WindowText, ToQColor(foreColor_));
    setPalette(pal);
    // The background is filled only for a non-system back colour; with a system colour the parent
    // shows through.
    setAutoFillBackground(!IsSystemColor(backColor_));
}
QString VbLabel::Caption() const {
    Touch();
    return text();
}
void VbLabel::SetCaption(const QString& caption) {
    Touch();
    setText(caption);
    // With AutoSize on, the label resizes to the new caption at once.
    if (autoSize_) adjustSize();
}
bool VbLabel::Visible() const {
    Touch();
    return !isHidden();
}
void VbLabel::SetVisible(bool visible) {
    Touch();
    setVisible(visible);
}

bool VbLabel::AutoSize() const {
    Touch();
    return autoSize_;
}
void VbLabel::SetAutoSize(bool autoSize) {
    Touch();
    autoSize_ = autoSize;
    if (autoSize_) adjustSize();
}
int VbLabel::Alignment() const {
    Touch();
    return alignment_;
}
void VbLabel::SetAlignment(int alignment) {
    Touch();
    // Only 0 to 2 are accepted; any other value raises before the stored alignment changes.
    if (alignment < vbLeftJustify || alignment > vbCenter) RaiseRuntimeError(kErrInvalidCall);
    alignment_ = alignment;
    const Qt::Alignment horizontal = alignment == vbRightJustify ? Qt::AlignRight
                                     : alignment == vbCenter     ? Qt::AlignHCenter
                                                                 : Qt::AlignLeft;
    // Captions are always top-aligned; only the horizontal part follows the property.
    setAlignment(horizontal | Qt::AlignTop);
}

// ---- VbCheckBox ----

VbCheckBox::VbCheckBox(VbForm* form, const QString& name, const QString& caption, int index)
    : QCheckBox(caption, form), ControlBase(form, index) {
    setObjectName(name);
    connect(this, &QCheckBox::stateChanged, this, [this] {
        // stateChanged also fires for setCheckState, so setting_ mutes it and SetValue raises
        // Click exactly once itself.
        if (!setting_) RunEventHandler(Where(this, "Click"), click_);
    });
}

int VbCheckBox::Value() const {
    Touch();
    switch (checkState()) {
        case Qt::Checked:
            return vbChecked;
        case Qt::PartiallyChecked:
            return vbGrayed;
        default:
            return vbUnchecked;
    }
}

void VbCheckBox::SetValue(int value) {
    Touch();
    if (value < vbUnchecked || value > vbGrayed) RaiseRuntimeError(kErrInvalidCall);
    // An unchanged value returns here without running Click.
    if (value == Value()) return;
    setting_ = true;
    // Tristate is turned on when Grayed is asked for and is never turned off here, so a box once
    // grayed can still show the third state.
    setTristate(value == vbGrayed || isTristate());
    setCheckState(value == vbChecked ? Qt::Checked
                                     : (value == vbGrayed ? Qt::PartiallyChecked : Qt::Unchecked));
    setting_ = false;
    if (click_) click_();
}

QString VbCheckBox::Caption() const {
    Touch();
    return text();
}
void VbCheckBox::SetCaption(const QString& caption) {
    Touch();
    setText(caption);
}
bool VbCheckBox::Enabled() const {
    Touch();
    return isEnabled();
}
void VbCheckBox::SetEnabled(bool enabled) {
    Touch();
    setEnabled(enabled);
}

// ---- VbOptionButton ----

VbOptionButton::VbOptionButton(VbForm* form, const QString& name, const QString& caption, int index)
    : QRadioButton(caption, form), ControlBase(form, index) {
    setObjectName(name);
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        // Only the button that turns on raises Click; the one turned off by exclusivity does not.
        if (on && !setting_) RunEventHandler(Where(this, "Click"), click_);
    });
}

bool VbOptionButton::Value() const {
    Touch();
    return isChecked();
}

void VbOptionButton::SetValue(bool value) {
    Touch();
    setting_ = true;
    if (!value) {
        // A checked auto-exclusive button ignores setChecked(false), so exclusivity is dropped
        // around the call and restored afterwards.
        setAutoExclusive(false);
        setChecked(false);
        setAutoExclusive(true);
    } else {
        setChecked(true);
    }
    setting_ = false;
    // Click runs even when the button was already on.
    if (value && click_) click_();
}

QString VbOptionButton::Caption() const {
    Touch();
    return text();
}
void VbOptionButton::SetCaption(const QString& caption) {
    Touch();
    setText(caption);
}
bool VbOptionButton::Enabled() const {
    Touch();
    return isEnabled();
}
void VbOptionButton::SetEnabled(bool enabled) {
    Touch();
    setEnabled(enabled);
}

// ---- VbComboBox ----

VbComboBox::VbComboBox(VbForm* form, const QString& name, int index)
    : QComboBox(form), ControlBase(form, index) {
    setObjectName(name);
    // Editable, so Text can hold a text that matches no item.
    setEditable(true);
    // activated fires only on a user's choice; SetListIndex raises Click itself.
    connect(this, &QComboBox::activated, this,
            [this] { RunEventHandler(Where(this, "Click"), click_); });
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (!setting_) RunEventHandler(Where(this, "Change"), change_);
    });
    // Typing goes to the edit part; its keys meet the same handlers.
    if (lineEdit()) lineEdit()->installEventFilter(this);
}

bool VbComboBox::KeySwallowed(QKeyEvent* event) {
    // Same order as the text box: KeyDown on the Qt key code, then KeyPress on a single typed
    // character. Only a code of 0 from either has an effect, and it stops the key; any other
    // change to the code is not applied.
    if (keyDown_) {
        int code = event->key();
        RunEventHandler(Where(this, "KeyDown"), [&] { keyDown_(code); });
        if (code == 0) return true;
    }
    const QString t = event->text();
    if (keyPress_ && t.size() == 1) {
        int key = t.at(0).unicode();
        RunEventHandler(Where(this, "KeyPress"), [&] { keyPress_(key); });
        if (key == 0) return true;
    }
    return false;
}

bool VbComboBox::eventFilter(QObject* watched, QEvent* event) {
    // If the edit part ignores a key, Qt passes the same event on to the box. seenKey_ lets
    // keyPressEvent recognise it and skip the handlers, so they run once per key.
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        if (KeySwallowed(static_cast<QKeyEvent*>(event))) return true;
        seenKey_ = event;  // a key the edit part ignores comes on to the box: seen once
    } else if (watched == lineEdit()) {
        seenKey_ = nullptr;  // that key went no further
    }
    return QComboBox::eventFilter(watched, event);
}

void VbComboBox::keyPressEvent(QKeyEvent* event) {
    // The match is by address: only the event the filter already handled is skipped. The pointer
    // is cleared so it is never compared again.
    const bool seen = event == seenKey_;
    seenKey_ = nullptr;
    if (!seen && KeySwallowed(event)) return;
    QComboBox::keyPressEvent(event);
}

QString VbComboBox::Text() const {
    Touch();
    return currentText();
}

void VbComboBox::SetText(const QString& text) {
    Touch();
    // Change runs once, from here; setting_ mutes the editTextChanged that setEditText raises.
    if (text == currentText()) return;
    setting_ = true;
    setEditText(text);
    setting_ = false;
    if (change_) change_();
}

void VbComboBox::AddItem(const QString& item) {
    Touch();
    setting_ = true;
    // Adding an item can change the shown text of an editable box, so the text is saved and put
    // back with signals muted, leaving Text as it was.
    const QString keep = currentText();
    addItem(item);
    // Items are appended, so NewIndex is always the last index; after a fourth item it is 3.
    newIndex_ = count() - 1;
    setEditText(keep);
    setting_ = false;
}

void VbComboBox::Clear() {
    Touch();
    setting_ = true;
    clear();
    newIndex_ = -1;
    setting_ = false;
}

int32_t VbComboBox::ItemData(int i) const {
    Touch();
    if (i < 0 || i >= count()) RaiseRuntimeError(kErrInvalidCall);
    // An item with no data gives an invalid QVariant, whose toInt is 0.
    return itemData(i).toInt();
}

void VbComboBox::SetItemData(int i, int32_t value) {
    Touch();
    if (i < 0 || i >= count()) RaiseRuntimeError(kErrInvalidCall);
    setItemData(i, value);
}

int VbComboBox::NewIndex() const {
    Touch();
    return newIndex_;
}

int VbComboBox::ListCount() const {
    Touch();
    return count();
}

QString VbComboBox::List(int i) const {
    Touch();
    // An index outside the list gives an empty string, not the error ItemData raises.
    return i >= 0 && i < count() ? itemText(i) : QString();
}

int VbComboBox::ListIndex() const {
    Touch();
    // Found by matching the shown text, so typing an item's text counts as selecting it. With
    // duplicate texts the first match wins, and no match gives -1.
    const int i = findText(currentText());
    return i;
}

void VbComboBox::SetListIndex(int i) {
    Touch();
    // -1 clears the text; every other index below 0 or past the end raises.
    if (i < -1 || i >= count()) RaiseRuntimeError(kErrInvalidCall);
    setting_ = true;
    if (i == -1)
        setEditText(QString());
    else
        setCurrentIndex(i), setEditText(itemText(i));
    setting_ = false;
    // Click runs in every case, including -1 and an index that was already selected.
    if (click_) click_();
}

bool VbComboBox::Enabled() const {
    Touch();
    return isEnabled();
}
void VbComboBox::SetEnabled(bool enabled) {
    Touch();
    setEnabled(enabled);
}

// ---- VbFrame ----

VbFrame::VbFrame(VbForm* form, const QString& name, const QString& caption, int index)
    : QGroupBox(caption, form), ControlBase(form, index) {
    setObjectName(name);
}
QString VbFrame::Caption() const {
    Touch();
    return title();
}
void VbFrame::SetCaption(const QString& caption) {
    Touch();
    setTitle(caption);
}

// ---- VbTimer ----

VbTimer::VbTimer(VbForm* form, const QString& name, int intervalMs, bool enabled)
    : QObject(form), ControlBase(form, -1), interval_(intervalMs), enabled_(enabled) {
    // Nothing is scheduled at construction; ticking starts only when Rearm runs.
    setObjectName(name);
}

VbTimer::~VbTimer() {
    // Cancelling keeps the clock from calling a callback that captured this timer after it is
    // gone.
    if (pending_) Clock::Instance().Cancel(pending_);
}

bool VbTimer::Enabled() const {
    Touch();
    return enabled_;
}

void VbTimer::SetEnabled(bool enabled) {
    Touch();
    enabled_ = enabled;
    Rearm();
}

int VbTimer::Interval() const {
    Touch();
    return interval_;
}

void VbTimer::SetInterval(int ms) {
    Touch();
    // Accepts 0 to 65535; 0 stops ticking but leaves Enabled as it is.
    if (ms < 0 || ms > 65535) RaiseRuntimeError(kErrInvalidCall);
    interval_ = ms;
    Rearm();
}

void VbTimer::Rearm() {
    // Every call cancels the pending tick and schedules a new one a whole interval from now, so
    // changing Interval or Enabled restarts the count. With interval 1000 set at 400 ms, the next
    // tick is at 1400.
    Clock& clock = Clock::Instance();
    if (pending_) clock.Cancel(pending_);
    pending_ = 0;
    if (!enabled_ || interval_ <= 0 || !Form() || !Form()->IsLoaded()) return;
    pending_ = clock.CallAfter(interval_, [this] {
        // The tick has already fired, so pending_ is cleared first; otherwise Rearm would try to
        // cancel it.
        pending_ = 0;
        Rearm();  // the next tick counts from this one
        // The next tick is scheduled before the handler runs, so a handler that disables the timer
        // cancels that tick.
        RunEventHandler(Where(this, "Timer"), tick_);
    });
}

// ---- VbMenu ----

VbMenu::VbMenu(VbForm* form, const QString& name, const QString& caption, VbMenu* parentMenu,
               int index)
    : QObject(form), ControlBase(form, index) {
    setObjectName(name);
    if (parentMenu) {
        // Adding the first child turns the parent's action into a submenu, through SubMenu.
        action_ = parentMenu->SubMenu()->addAction(caption);
        if (caption == "-") {  // a menu's dividing line, drawn without its caption
            action_->setSeparator(true);
            action_->setText("");
        }
    } else {
        // A plain item of the menu bar until it gets items of its own (SubMenu): a click on a
        // title that opens nothing runs its Click, as "Exit" of a settings window does.
        action_ = form->MenuBar()->addAction(caption);
        form->FitMenuBar();
    }
    connect(action_, &QAction::triggered, this, [this] {
        // Qt toggles a checkable action before triggered fires. Putting checked_ back leaves the
        // mark to the program.
        action_->setChecked(checked_);  // a click does not toggle the mark
        RunEventHandler(Where(this, "Click"), click_);
    });
}

QMenu* VbMenu::SubMenu() {
    // Created on first use, parented to the window and attached to the action, so a top-level item
    // becomes a drop-down once it has a child.
    if (!menu_) {
        menu_ = new QMenu(Form());
        action_->setMenu(menu_);
    }
    return menu_;
}

void VbMenu::Click() {
    Touch();
    // Runs the handler directly, not through RunEventHandler, whatever Enabled or Visible are.
    if (click_) click_();
}

QString VbMenu::Caption() const {
    Touch();
    // A separator reads back as "-", the caption it was created from.
    return action_->isSeparator() ? QString("-") : action_->text();
}
void VbMenu::SetCaption(const QString& caption) {
    Touch();
    action_->setText(caption);
}
bool VbMenu::Checked() const {
    Touch();
    return checked_;
}
void VbMenu::SetChecked(bool checked) {
    Touch();
    checked_ = checked;
    // The action is checkable only while checked, so an unchecked item shows no mark.
    action_->setCheckable(checked);
    action_->setChecked(checked);
}
bool VbMenu::Enabled() const {
    Touch();
    return action_->isEnabled();
}
void VbMenu::SetEnabled(bool enabled) {
    Touch();
    action_->setEnabled(enabled);
}
bool VbMenu::Visible() const {
    Touch();
    return action_->isVisible();
}
void VbMenu::SetVisible(bool visible) {
    Touch();
    action_->setVisible(visible);
}

}  // namespace vb
