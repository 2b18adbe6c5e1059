#pragma once
// A window of the programs. Window objects live for the whole process; Load and Unload are
// events on them: an unloaded window is hidden, and its next Load sets its controls back to
// their design values before Form_Load runs. Touching a control of an unloaded window loads
// it without showing it.

#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QMenuBar;

namespace vb {

// Why a window is being closed (QueryUnload's UnloadMode).
enum UnloadMode {
    vbFormControlMenu = 0,
    vbFormCode = 1,
    vbAppWindows = 2,
    vbAppTaskManager = 3,
    vbFormMDIForm = 4,
    vbFormOwner = 5,
};

class VbForm : public QWidget {
    Q_OBJECT
  public:
    // name: the window's name ("frmMain"), also its objectName.
    explicit VbForm(const QString& name, QWidget* parent = nullptr);
    ~VbForm() override;

    QString Name() const { return objectName(); }
    bool IsLoaded() const { return loaded_; }

    // Load statement: loads without showing; does nothing when loaded.
    void Load();
    // Touching a control or property: loads when not loaded.
    void EnsureLoaded() {
        if (!loaded_) Load();
    }
    // Show: loads when needed and shows. A modal show returns when the window is hidden or
    // unloaded, serving events meanwhile.
    void Show(bool modal = false);
    void Hide();
    // Unload statement (from code): QueryUnload and Unload may cancel; returns whether the
    // window was unloaded.
    bool Unload(int mode = vbFormCode);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption);
    bool Visible() const { return isVisible(); }
    void SetVisible(bool visible);

    // Geometry in twips.
    double Left() const;
    double Top() const;
    double Width() const;
    double Height() const;
    void Move(double left, double top, double width, double height);
    void Move(double left, double top);
    // The client area (below the menu bar), twips; after Scale, the user scale's extent.
    double ScaleWidth() const;
    double ScaleHeight() const;
    // A user scale for what the window draws on itself: (x1, y1) is its top-left and (x2, y2)
    // its bottom-right corner. ScaleLeft and ScaleTop are 0 until one is set; ScaleReset
    // goes back to twips.
    void Scale(double x1, double y1, double x2, double y2);
    void ScaleReset();
    double ScaleLeft() const { return userScale_ ? scaleLeft_ : 0; }
    double ScaleTop() const { return userScale_ ? scaleTop_ : 0; }

    // The window's menu bar, made on first use. After menus are added, FitMenuBar gives the
    // bar its height: the window grows by it and its controls move down with the client area.
    QMenuBar* MenuBar();
    void FitMenuBar();

    // The system timer callback calls this by name; windows that have no such method
    // raise 438, as a late-bound call would.
    virtual void TimerFired();

    // Whether this window is being shown modally right now.
    bool IsShownModal() const { return modalDepth_ > 0; }

  protected:
    // Design-time values of the controls; runs before every Load.
    virtual void InitializeComponent() {}
    virtual void Form_Load() {}
    virtual void Form_Activate() {}
    virtual void Form_Deactivate() {}
    virtual void Form_Resize() {}
    virtual void Form_QueryUnload(int& cancel, int unloadMode) {
        (void)cancel;
        (void)unloadMode;
    }
    virtual void Form_Unload(int& cancel) { (void)cancel; }

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // A window that still stands where the load placement put it is placed again as it is
    // first shown, among the windows shown by then: loaded hidden, it was placed before
    // they were.
    void PlaceAtFirstShow();

    bool loaded_ = false;
    bool loading_ = false;
    // Where the load placement found the window and where it put it, until its first show.
    struct LoadPlace {
        QPoint design, placed;
    };
    std::optional<LoadPlace> loadPlace_;
    int modalDepth_ = 0;
    QMenuBar* menuBar_ = nullptr;
    bool userScale_ = false;
    double scaleLeft_ = 0, scaleTop_ = 0, scaleWidth_ = 0, scaleHeight_ = 0;
};

// The collection of windows: every window object, and the loaded ones in load order.
class Forms {
  public:
    static void Register(VbForm* form);
    static void Unregister(VbForm* form);
    // Any window object of exactly this name (loaded or not), or nullptr.
    static VbForm* Find(const QString& name);
    // True when a window of exactly this name (case-sensitive) is loaded.
    static bool IsLoaded(const QString& name);
    static std::vector<VbForm*> Loaded();
    // Tests answer modal windows: the hook runs once the window is shown modally and may
    // fill it in and press its buttons. nullptr removes it.
    static void SetModalShowHook(std::function<void(VbForm&)> hook);
    static const std::function<void(VbForm&)>& ModalShowHook();
    // Called by VbForm as it loads and unloads.
    static void NoteLoaded(VbForm* form, bool loaded);
    // Unloads every loaded window from code, newest first (test reset, program end).
    static void UnloadAll();
};

// A control of a window found by its name; nullptr when absent or of another type.
template <typename T>
T* FindControl(VbForm* form, const QString& name) {
    return form ? form->findChild<T*>(name) : nullptr;
}

}  // namespace vb
