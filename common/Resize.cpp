/*
 * Records each window's design geometry and its controls' geometry the first time they are asked
 * about. Controls are then laid out in proportion: GetWidthPercent and GetHeightPercent compare
 * the current inner size with the recorded one, and ResizeControl scales the recorded geometry by
 * them. Both tables live in one static Tables, read back through ResizeFormRecords and
 * ResizeControlRecords and cleared by ResetResizeTables. busy keeps a ResizeForm pass from
 * starting inside another.
 */
#include "common/Resize.h"

#include <QWidget>

#include "platform/vb/Controls.h"
#include "platform/vb/Twips.h"
#include "platform/vb/VbForm.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbMath.h"

namespace {
constexpr int32_t kWholePercent = 100;

struct Tables {
    std::vector<ResizeRecord> forms;
    std::vector<ResizeRecord> controls;
    bool busy = false;  // a ResizeForm pass is under way
};
Tables& State() {
    static Tables t;
    return t;
}

// The controls of a window: every object of it that is one of the window's controls.
std::vector<QObject*> ControlsOf(vb::VbForm& window) {
    std::vector<QObject*> controls;
    for (QObject* o : window.findChildren<QObject*>())
        if (dynamic_cast<vb::ControlBase*>(o)) controls.push_back(o);
    return controls;
}

int32_t ArrayIndex(const QObject& control) {
    const auto* c = dynamic_cast<const vb::ControlBase*>(&control);
    // -1 marks an object that is not a control, which FindControlIndex treats as matching any
    // index.
    return c ? c->Index() : -1;
}

int32_t Twips(double value) {
    // Rounds to a whole number of twips through CLng.
    return vb::CLng(value);
}

// (value x percent) \ 100, truncated.
int32_t Scaled(int32_t value, double percent) {
    // The percent is truncated first, then the product is divided with truncation. Example: 5490
    // at 150 gives 8235, and 75 at 133 gives 9975 / 100 = 99.
    return static_cast<int32_t>(static_cast<int64_t>(value) * static_cast<int64_t>(percent) /
                                kWholePercent);
}

// Sets busy for the life of a pass; the destructor clears it even when the pass throws.
class Guard {
  public:
    Guard() { State().busy = true; }
    ~Guard() { State().busy = false; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};
}  // namespace

int32_t RemoveTabOffset(int32_t value) {
    // A negative left gets the tab-page offset added back, so the record holds the left the
    // control has when its page shows.
    return value < 0 ? value + kTabPageOffset : value;
}

int32_t FindFormIndex(const vb::VbForm& window) {
    const auto& forms = State().forms;
    // Windows match by name, and the first match wins, so windows sharing a name share one record.
    for (size_t i = 0; i < forms.size(); ++i)
        if (forms[i].Name == window.Name()) return static_cast<int32_t>(i);
    return -1;
}

int32_t AddForm(vb::VbForm& window) {
    ResizeRecord r;
    r.Name = window.Name();
    r.Top = Twips(window.Top());
    r.Left = Twips(window.Left());
    r.Height = Twips(window.Height());
    r.Width = Twips(window.Width());
    r.ScaleHeight = Twips(window.ScaleHeight());
    r.ScaleWidth = Twips(window.ScaleWidth());
    State().forms.push_back(r);
    const auto index = static_cast<int32_t>(State().forms.size() - 1);
    for (QObject* c : ControlsOf(window))
        if (FindControlIndex(*c, window.Name()) < 0) AddControl(*c, window.Name());
    return index;
}

int32_t FindControlIndex(const QObject& control, const QString& windowName) {
    const int32_t index = ArrayIndex(control);
    const auto& controls = State().controls;
    for (size_t i = 0; i < controls.size(); ++i) {
        const ResizeRecord& r = controls[i];
        // A non-control's -1 index matches the first record of that name whatever its index.
        if (r.FormName == windowName && r.Name == control.objectName() &&
            (index < 0 || r.Index == index))
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t AddControl(const QObject& control, const QString& windowName) {
    ResizeRecord r;
    r.Name = control.objectName();
    // A negative array index is stored as 0.
    r.Index = std::max(ArrayIndex(control), 0);
    r.FormName = windowName;
    // Menus and timers have no place: their record has no geometry.
    if (const auto* w = qobject_cast<const QWidget*>(&control)) {
        r.Left = RemoveTabOffset(Twips(vb::TwipsLeft(w)));
        r.Top = Twips(vb::TwipsTop(w));
        r.Height = Twips(vb::TwipsHeight(w));
        r.Width = Twips(vb::TwipsWidth(w));
    }
    State().controls.push_back(r);
    return static_cast<int32_t>(State().controls.size() - 1);
}

int32_t GetWidthPercent(vb::VbForm& window) {
    int32_t i = FindFormIndex(window);
    if (i < 0) i = AddForm(window);
    // Integer percent. Example: recorded 5685 and current 8527.5 give 852750 divided by 5685,
    // which is 150.
    return vb::IntDiv(Twips(window.ScaleWidth() * kWholePercent),
                      State().forms[static_cast<size_t>(i)].ScaleWidth);
}

float GetHeightPercent(vb::VbForm& window) {
    int32_t i = FindFormIndex(window);
    if (i < 0) i = AddForm(window);
    // The height percent is computed as a whole number like the width's, then returned as float.
    return static_cast<float>(vb::IntDiv(Twips(window.ScaleHeight() * kWholePercent),
                                         State().forms[static_cast<size_t>(i)].ScaleHeight));
}

void ResizeControl(QObject& control, vb::VbForm& window) {
    auto* w = qobject_cast<QWidget*>(&control);
    if (!w) return;  // nothing to place
    const float h = GetHeightPercent(window);
    const int32_t wp = GetWidthPercent(window);
    const int32_t i = FindControlIndex(control, window.Name());
    if (i < 0) return;  // made after its window was recorded
    const ResizeRecord& r = State().controls[static_cast<size_t>(i)];
    int32_t left = Scaled(r.Left, wp);
    if (vb::TwipsLeft(w) < 0) left -= kTabPageOffset;  // on a hidden tab page
    vb::MoveTwips(w, left, Scaled(r.Top, h), Scaled(r.Width, wp), Scaled(r.Height, h));
}

void ResizeForm(vb::VbForm& window) {
    // A pass already under way, for example one set off by moves made during a pass, returns at
    // once.
    if (State().busy) return;
    const Guard guard;
    // A window at or below kParkedWindowTop is not laid out.
    if (window.Top() >= kParkedWindowTop) return;
    try {
        // A VbError ends the pass; controls already moved keep their new places.
        for (QObject* c : ControlsOf(window)) ResizeControl(*c, window);
    } catch (const vb::VbError&) {
        // a window recorded with no inner size cannot be laid out
    }
}

const std::vector<ResizeRecord>& ResizeFormRecords() {
    return State().forms;
}
const std::vector<ResizeRecord>& ResizeControlRecords() {
    return State().controls;
}

void ResetResizeTables() {
    // Empties both tables and clears busy.
    State() = Tables{};
}
