#pragma once
// Controls with the behaviour the programs rely on: setting a value in code runs the
// control's handler at once; a button's colour is a value (255 = busy) that the button
// paints from and that every busy test reads; touching a control of an unloaded window
// loads that window hidden. Handlers are plain functions connected by the window.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

class QAction;
class QMenu;
#include <cstdint>
#include <functional>
#include <map>

#include "platform/vb/VbForm.h"
#include "platform/vb/core/VbError.h"

namespace vb {

// What every control has besides its widget: its window, Index (control arrays) and Tag.
class ControlBase {
  public:
    ControlBase(VbForm* form, int index) : form_(form), index_(index) {}
    virtual ~ControlBase() = default;
    VbForm* Form() const { return form_; }
    int Index() const { return index_; }
    // Like every property, the tag loads the window when it is not loaded.
    QString Tag() const {
        Touch();
        return tag_;
    }
    void SetTag(const QString& tag) {
        Touch();
        tag_ = tag;
    }

  protected:
    void Touch() const {
        if (form_) form_->EnsureLoaded();
    }

  private:
    VbForm* form_;
    int index_;
    QString tag_;
};

// KeyPress handler: may change the key code, or set it to 0 to swallow the key.
using KeyPressHandler = std::function<void(int& keyAscii)>;

class VbCommandButton : public QPushButton, public ControlBase {
    Q_OBJECT
  public:
    VbCommandButton(VbForm* form, const QString& name, const QString& caption, int index = -1);

    void OnClick(std::function<void()> handler) { click_ = std::move(handler); }

    // Value = True in code: runs the click handler at once, inside this call, whether or not
    // the button is enabled. Errors of the handler reach the caller.
    void SetValue(bool pressed);
    void Press() { SetValue(true); }
    // A posted click: served at the next pump, like a click message; a disabled button
    // ignores it then.
    void PostClick();

    int32_t BackColor() const;
    void SetBackColor(int32_t color);
    QString Caption() const;
    void SetCaption(const QString& caption);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Visible() const;
    void SetVisible(bool visible);

  private:
    void Paint();
    std::function<void()> click_;
    int32_t backColor_;
};

class VbTextBox : public QLineEdit, public ControlBase {
    Q_OBJECT
  public:
    VbTextBox(VbForm* form, const QString& name, const QString& text = {}, int index = -1);

    void OnChange(std::function<void()> handler) { change_ = std::move(handler); }
    void OnKeyPress(KeyPressHandler handler) { keyPress_ = std::move(handler); }
    // GotFocus and LostFocus come with focus moves inside the program's windows only: a
    // message box taking the keyboard is no loss of focus. While one window's LostFocus
    // handler runs (it may put the focus back), other boxes' focus events are not raised.
    // KeyDown sees every key first (its Qt key code); setting it to 0 drops the key.
    void OnKeyDown(KeyPressHandler handler) { keyDown_ = std::move(handler); }
    void OnGotFocus(std::function<void()> handler) { gotFocus_ = std::move(handler); }
    void OnLostFocus(std::function<void()> handler) { lostFocus_ = std::move(handler); }
    void OnDblClick(std::function<void()> handler) { dblClick_ = std::move(handler); }

    QString Text() const;
    // Setting a different text runs the Change handler at once.
    void SetText(const QString& text);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Visible() const;
    void SetVisible(bool visible);
    bool Locked() const;
    void SetLocked(bool locked);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    std::function<void()> change_;
    KeyPressHandler keyPress_;
    KeyPressHandler keyDown_;
    std::function<void()> gotFocus_;
    std::function<void()> lostFocus_;
    std::function<void()> dblClick_;
};

// Alignment of a label's caption or of a text box's lines.
enum LabelAlignment { vbLeftJustify = 0, vbRightJustify = 1, vbCenter = 2 };

// A multi-line text box (logs, editors). Its text keeps line breaks as CR LF, as the
// programs' text boxes do; a lone LF set in code also breaks the line.
class VbMultiLineTextBox : public QPlainTextEdit, public ControlBase {
    Q_OBJECT
  public:
    VbMultiLineTextBox(VbForm* form, const QString& name, int index = -1);

    void OnChange(std::function<void()> handler) { change_ = std::move(handler); }
    QString Text() const;
    void SetText(const QString& text);
    // SelStart: the caret position in characters.
    int SelStart() const;
    void SetSelStart(int position);
    // How every line of the box is aligned.
    LabelAlignment Alignment() const;
    void SetAlignment(LabelAlignment alignment);

  private:
    std::function<void()> change_;
    bool settingText_ = false;
    LabelAlignment alignment_ = vbLeftJustify;
};

class VbLabel : public QLabel, public ControlBase {
    Q_OBJECT
  public:
    VbLabel(VbForm* form, const QString& name, const QString& caption = {}, int index = -1);
    QString Caption() const;
    void SetCaption(const QString& caption);
    bool Visible() const;
    void SetVisible(bool visible);
    // AutoSize: the label takes the size of its caption, now and at every new caption.
    bool AutoSize() const;
    void SetAutoSize(bool autoSize);
    int Alignment() const;
    void SetAlignment(int alignment);
    // Colours as values (a system colour or 0x00BBGGRR); the label paints from them.
    int32_t BackColor() const;
    void SetBackColor(int32_t color);
    int32_t ForeColor() const;
    void SetForeColor(int32_t color);

  private:
    void Paint();
    bool autoSize_ = false;
    int alignment_ = vbLeftJustify;
    int32_t backColor_;
    int32_t foreColor_;
};

enum CheckValue { vbUnchecked = 0, vbChecked = 1, vbGrayed = 2 };

class VbCheckBox : public QCheckBox, public ControlBase {
    Q_OBJECT
  public:
    VbCheckBox(VbForm* form, const QString& name, const QString& caption, int index = -1);

    void OnClick(std::function<void()> handler) { click_ = std::move(handler); }
    int Value() const;
    // Setting a different value runs the Click handler at once.
    void SetValue(int value);
    QString Caption() const;
    void SetCaption(const QString& caption);
    bool Enabled() const;
    void SetEnabled(bool enabled);

  private:
    std::function<void()> click_;
    bool setting_ = false;
};

class VbOptionButton : public QRadioButton, public ControlBase {
    Q_OBJECT
  public:
    VbOptionButton(VbForm* form, const QString& name, const QString& caption, int index = -1);

    void OnClick(std::function<void()> handler) { click_ = std::move(handler); }
    bool Value() const;
    // Value = True in code clears the other options of its container and runs the Click
    // handler at once (also when it was already True). False only clears it.
    void SetValue(bool value);
    QString Caption() const;
    void SetCaption(const QString& caption);
    bool Enabled() const;
    void SetEnabled(bool enabled);

  private:
    std::function<void()> click_;
    bool setting_ = false;
};

class VbComboBox : public QComboBox, public ControlBase {
    Q_OBJECT
  public:
    VbComboBox(VbForm* form, const QString& name, int index = -1);

    void OnClick(std::function<void()> handler) { click_ = std::move(handler); }
    void OnChange(std::function<void()> handler) { change_ = std::move(handler); }
    // KeyDown sees every key (its Qt key code); KeyPress the typed characters. Either may set
    // the code to 0 to swallow the key.
    void OnKeyDown(KeyPressHandler handler) { keyDown_ = std::move(handler); }
    void OnKeyPress(KeyPressHandler handler) { keyPress_ = std::move(handler); }

    QString Text() const;
    void SetText(const QString& text);
    void AddItem(const QString& item);
    void Clear();
    int ListCount() const;
    QString List(int i) const;
    // The number kept with item i (0 until set); an index outside the list raises 5.
    int32_t ItemData(int i) const;
    void SetItemData(int i, int32_t value);
    // The index of the item added last (-1 when none was).
    int NewIndex() const;
    // ListIndex: -1 for none; setting it selects the item and runs the Click handler.
    int ListIndex() const;
    void SetListIndex(int i);
    bool Enabled() const;
    void SetEnabled(bool enabled);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // True when the key handlers swallowed the key.
    bool KeySwallowed(QKeyEvent* event);
    std::function<void()> click_;
    std::function<void()> change_;
    KeyPressHandler keyDown_;
    KeyPressHandler keyPress_;
    const QEvent* seenKey_ = nullptr;
    bool setting_ = false;
    int newIndex_ = -1;
};

class VbFrame : public QGroupBox, public ControlBase {
    Q_OBJECT
  public:
    VbFrame(VbForm* form, const QString& name, const QString& caption, int index = -1);
    QString Caption() const;
    void SetCaption(const QString& caption);
};

// A window timer: Interval in milliseconds; ticks only while Enabled, the interval is above
// 0 and its window is loaded. Runs on the program clock.
class VbTimer : public QObject, public ControlBase {
    Q_OBJECT
  public:
    VbTimer(VbForm* form, const QString& name, int intervalMs = 0, bool enabled = true);
    ~VbTimer() override;

    void OnTimer(std::function<void()> handler) { tick_ = std::move(handler); }
    bool Enabled() const;
    void SetEnabled(bool enabled);
    int Interval() const;
    void SetInterval(int ms);
    // The window loaded or unloaded: start or stop ticking accordingly.
    void Rearm();

  private:
    std::function<void()> tick_;
    int interval_;
    bool enabled_;
    int pending_ = 0;
};

// A menu: a top-level menu of the window's menu bar, or an item of another menu. Unlike a
// checkable action, clicking never changes Checked; the handler does that.
class VbMenu : public QObject, public ControlBase {
    Q_OBJECT
  public:
    VbMenu(VbForm* form, const QString& name, const QString& caption, VbMenu* parentMenu = nullptr,
           int index = -1);

    void OnClick(std::function<void()> handler) { click_ = std::move(handler); }
    // A click in code: runs the handler at once.
    void Click();

    QString Caption() const;
    void SetCaption(const QString& caption);
    bool Checked() const;
    void SetChecked(bool checked);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Visible() const;
    void SetVisible(bool visible);
    QAction* Action() const { return action_; }

  private:
    QMenu* SubMenu();
    QAction* action_ = nullptr;
    QMenu* menu_ = nullptr;
    bool checked_ = false;
    std::function<void()> click_;
};

// Control arrays: controls sharing a name, addressed by Index.
template <typename T>
class ControlArray {
  public:
    void Add(T* control) { items_[control->Index()] = control; }
    T* operator[](int index) const {
        auto it = items_.find(index);
        if (it == items_.end()) RaiseRuntimeError(kErrSubscript);
        return it->second;
    }
    int LBound() const { return items_.empty() ? 0 : items_.begin()->first; }
    int UBound() const { return items_.empty() ? -1 : items_.rbegin()->first; }
    int Count() const { return static_cast<int>(items_.size()); }
    const std::map<int, T*>& Items() const { return items_; }

  private:
    std::map<int, T*> items_;
};

}  // namespace vb
