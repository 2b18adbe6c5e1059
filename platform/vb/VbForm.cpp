/*
 * Gives each window object a load state separate from its lifetime, and keeps two process-wide
 * lists through Forms: every constructed window, and the loaded ones in load order. Load runs
 * InitializeComponent, marks the window loaded, rearms its timers and applies the optional load
 * placement before Form_Load runs. Show, SetCaption, Move and SetVisible all load first through
 * EnsureLoaded. Unload lets Form_QueryUnload and then Form_Unload cancel before it hides the
 * window. Qt's close, resize and activation events reach the Form_ handlers through
 * RunEventHandler.
 */
#include "platform/vb/VbForm.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QMenuBar>
#include <algorithm>
#include <utility>

#include "platform/vb/Clock.h"
#include "platform/vb/Controls.h"
#include "platform/vb/EventGuard.h"
#include "platform/vb/FormPlacement.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbError.h"

namespace vb {
namespace {
// Non-owning pointers to every constructed window, in construction order; a function-local static,
// so it exists before the first window registers.
std::vector<VbForm*>& AllForms() {
    static std::vector<VbForm*> forms;
    return forms;
}
// Empty until Forms::SetModalShowHook sets it; Show tests it before calling.
std::function<void(VbForm&)>& ModalHook() {
    static std::function<void(VbForm&)> hook;
    return hook;
}
// The placement set by SetLoadPlacement; while it is empty, Load records no LoadPlace and
// PlaceAtFirstShow does nothing.
std::function<void(VbForm&)>& PlacementHook() {
    static std::function<void(VbForm&)> hook;
    return hook;
}
// Loaded windows, oldest load first; NoteLoaded keeps each window in it at most once.
std::vector<VbForm*>& LoadedForms() {
    static std::vector<VbForm*> forms;
    return forms;
}
}  // namespace

VbForm::VbForm(const QString& name, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(name);
    // A close must not delete the object, because an unloaded window can be loaded again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    Forms::Register(this);
}

VbForm::~VbForm() {
    // Leaves both lists, so Find, IsLoaded and UnloadAll never reach a destroyed window.
    Forms::NoteLoaded(this, false);
    Forms::Unregister(this);
}

void VbForm::Load() {
    // loading_ stops re-entry: a control touched inside InitializeComponent calls EnsureLoaded
    // while loaded_ is still false, which would otherwise start Load again.
    if (loaded_ || loading_) return;
    loading_ = true;
    InitializeComponent();
    // Set before Form_Load runs, so code in Form_Load finds the window loaded and does not load it
    // again.
    loaded_ = true;
    Forms::NoteLoaded(this, true);
    loading_ = false;
    // Every VbTimer below the window is rearmed after each change of load state; Unload does the
    // same.
    for (VbTimer* t : findChildren<VbTimer*>()) t->Rearm();
    // A placement left from an earlier load is dropped; a new one is recorded only while a hook
    // exists.
    loadPlace_.reset();
    if (PlacementHook()) {
        // The position InitializeComponent left, kept so that PlaceAtFirstShow can undo the hook's
        // move and run it again.
        const QPoint design = pos();
        PlacementHook()(*this);
        loadPlace_ = LoadPlace{design, pos()};
    }
    Form_Load();
}

void VbForm::PlaceAtFirstShow() {
    // Taken on the first call whatever happens next, so a window is placed again at most once per
    // load.
    const std::optional<LoadPlace> place = std::exchange(loadPlace_, std::nullopt);
    // Shown already, or put elsewhere since (a stored place, an arrangement): it stays.
    if (!place || isVisible() || pos() != place->placed || !PlacementHook()) return;
    // For example, designed at (100,100) and placed at (140,120) at load: if it still stands at
    // (140,120) when first shown, it goes back to (100,100) and the hook places it again among the
    // windows shown by then.
    move(place->design);
    PlacementHook()(*this);
}

void VbForm::Show(bool modal) {
    EnsureLoaded();
    if (!loaded_) return;  // Form_Load unloaded it again
    PlaceAtFirstShow();
    show();
    raise();
    if (!modal) return;
    // IsShownModal reports true while this count is above zero.
    ++modalDepth_;
    setWindowModality(Qt::ApplicationModal);
    // Runs after the window is shown and made modal. If the hook hides or unloads the window, the
    // loop below never turns.
    if (Forms::ModalShowHook()) Forms::ModalShowHook()(*this);
    QEventLoop loop;
    Clock& clock = Clock::Instance();
    while (loaded_ && isVisible()) {
        if (!clock.IsVirtual()) {
            // Real time: block until events arrive, then test again whether the window is still
            // loaded and visible.
            loop.processEvents(QEventLoop::WaitForMoreEvents);
            continue;
        }
        // In virtual time only the clock's callbacks can close the window now; with none
        // pending nothing ever will, so the modal show ends rather than hang.
        loop.processEvents(QEventLoop::AllEvents);
        if (!loaded_ || !isVisible()) break;
        // A negative value means the clock has nothing pending.
        const double next = clock.NextDueMs();
        if (next < 0) {
            qWarning("%s: modal window left open with nothing pending", qPrintable(objectName()));
            break;
        }
        // Moves the clock to the next due time; max keeps the step from being negative when that
        // time is already past, e.g. due 900 at now 1000 gives Advance(0).
        clock.Advance(std::max(0.0, next - clock.NowMs()));
    }
    // Modality is cleared however the loop ended, including the break after the warning.
    setWindowModality(Qt::NonModal);
    --modalDepth_;
}

void VbForm::Hide() {
    hide();
}

bool VbForm::Unload(int mode) {
    // Unloading a window that is not loaded succeeds without calling either handler.
    if (!loaded_) return true;
    int cancel = 0;
    // Either handler can set cancel to a non-zero value; the first one that does leaves the window
    // loaded and visible, and Unload returns false.
    Form_QueryUnload(cancel, mode);
    if (cancel != 0) return false;
    Form_Unload(cancel);
    if (cancel != 0) return false;
    // Hidden, not destroyed: the object stays registered, and its next Load runs
    // InitializeComponent again.
    hide();
    loaded_ = false;
    Forms::NoteLoaded(this, false);
    for (VbTimer* t : findChildren<VbTimer*>()) t->Rearm();
    return true;
}

void VbForm::SetCaption(const QString& caption) {
    EnsureLoaded();
    setWindowTitle(caption);
}

void VbForm::SetVisible(bool visible) {
    if (visible)
        Show();
    else {
        // Hiding still loads the window first, without showing it, as touching any property does.
        EnsureLoaded();
        hide();
    }
}

double VbForm::Left() const {
    return TwipsLeft(this);
}
double VbForm::Top() const {
    return TwipsTop(this);
}
double VbForm::Width() const {
    return TwipsWidth(this);
}
double VbForm::Height() const {
    return TwipsHeight(this);
}

void VbForm::Move(double left, double top, double width, double height) {
    EnsureLoaded();
    MoveTwips(this, left, top, width, height);
}

void VbForm::Move(double left, double top) {
    // Keeps the current size in twips and moves only the corner.
    Move(left, top, Width(), Height());
}

double VbForm::ScaleWidth() const {
    // Without a user scale the width is the whole window width in twips, while ScaleHeight below
    // also subtracts the menu bar.
    return userScale_ ? scaleWidth_ : TwipsWidth(this);
}

double VbForm::ScaleHeight() const {
    return userScale_ ? scaleHeight_
                      : TwipsFromPixelsY(height() - (menuBar_ ? menuBar_->height() : 0));
}

void VbForm::Scale(double x1, double y1, double x2, double y2) {
    userScale_ = true;
    // For example, Scale(0, 0, 100, 50) gives ScaleLeft 0, ScaleTop 0, ScaleWidth 100 and
    // ScaleHeight 50.
    scaleLeft_ = x1, scaleTop_ = y1, scaleWidth_ = x2 - x1, scaleHeight_ = y2 - y1;
}

void VbForm::ScaleReset() {
    // The stored extents stay as they are but are ignored until the next Scale.
    userScale_ = false;
}

QMenuBar* VbForm::MenuBar() {
    if (!menuBar_) {
        menuBar_ = new QMenuBar(this);
        // Zero height until FitMenuBar measures it, so nothing is moved before menus exist.
        menuBar_->setGeometry(0, 0, width(), 0);
    }
    return menuBar_;
}

void VbForm::FitMenuBar() {
    if (!menuBar_) return;
    const int h = menuBar_->sizeHint().height();
    // For example, a size hint of 22 on a bar 0 high gives 22: each direct child that is not a
    // window moves down by 22, and the window grows by 22. A repeated call with no change returns
    // here.
    const int delta = h - menuBar_->height();
    if (delta == 0) return;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != menuBar_ && !child->isWindow()) child->move(child->x(), child->y() + delta);
    setProperty(kMenuBarHeightProperty, h);
    menuBar_->setGeometry(0, 0, width(), h);
    resize(width(), height() + delta);
}

void VbForm::TimerFired() {
    // The default for windows that have no timer method; it raises 438.
    RaiseRuntimeError(kErrMethodNotSupported);
}

void VbForm::closeEvent(QCloseEvent* event) {
    // The close box: QueryUnload with vbFormControlMenu decides.
    event->ignore();
    RunEventHandler((objectName() + " Form_QueryUnload").toStdString(),
                    [this] { Unload(vbFormControlMenu); });
}

void VbForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The bar keeps its own height and follows the window's width.
    if (menuBar_) menuBar_->setGeometry(0, 0, width(), menuBar_->height());
    // Resizes made while InitializeComponent runs, before loaded_ is set, do not reach
    // Form_Resize.
    if (loaded_)
        RunEventHandler((objectName() + " Form_Resize").toStdString(), [this] { Form_Resize(); });
}

void VbForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Activation changes are reported only for loaded windows.
    if (event->type() != QEvent::ActivationChange || !loaded_) return;
    if (isActiveWindow())
        RunEventHandler((objectName() + " Form_Activate").toStdString(),
                        [this] { Form_Activate(); });
    else
        RunEventHandler((objectName() + " Form_Deactivate").toStdString(),
                        [this] { Form_Deactivate(); });
}

void SetLoadPlacement(std::function<void(VbForm&)> placement) {
    // Replaces any earlier placement; an empty function turns placement off.
    PlacementHook() = std::move(placement);
}

void Forms::SetModalShowHook(std::function<void(VbForm&)> hook) {
    ModalHook() = std::move(hook);
}
const std::function<void(VbForm&)>& Forms::ModalShowHook() {
    return ModalHook();
}

void Forms::Register(VbForm* form) {
    AllForms().push_back(form);
}

void Forms::Unregister(VbForm* form) {
    auto& all = AllForms();
    // Removes every copy of the pointer.
    all.erase(std::remove(all.begin(), all.end(), form), all.end());
}

VbForm* Forms::Find(const QString& name) {
    // The first registered window whose name matches exactly, letter case included.
    for (VbForm* f : AllForms())
        if (f->objectName() == name) return f;
    return nullptr;
}

bool Forms::IsLoaded(const QString& name) {
    for (VbForm* f : LoadedForms())
        if (f->objectName() == name) return true;
    return false;
}

std::vector<VbForm*> Forms::Loaded() {
    // Returns a copy, so a caller can unload windows while it walks the result.
    return LoadedForms();
}

void Forms::NoteLoaded(VbForm* form, bool loaded) {
    auto& l = LoadedForms();
    // Erased before the push, so loading again moves a window to the end instead of adding it
    // twice.
    l.erase(std::remove(l.begin(), l.end(), form), l.end());
    if (loaded) l.push_back(form);
}

void Forms::UnloadAll() {
    // A copy, because each Unload calls NoteLoaded and edits the list. The walk runs newest first,
    // and windows whose handlers cancel stay loaded.
    auto l = LoadedForms();
    for (auto it = l.rbegin(); it != l.rend(); ++it) (*it)->Unload(vbFormCode);
}

}  // namespace vb
