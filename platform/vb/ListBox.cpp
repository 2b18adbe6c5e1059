/*
 * Wraps a single-selection QListWidget whose Click handler runs through RunEventHandler when the
 * current row changes. setting_ is raised around code-driven changes (adding, clearing, setting
 * ListIndex) so the row signal ignores them; SetListIndex then calls the handler itself.
 */
#include "platform/vb/ListBox.h"

#include "platform/vb/EventGuard.h"
#include "platform/vb/core/VbError.h"

namespace vb {

namespace {
constexpr int32_t kErrInvalidPropertyValue = 380;
}

VbListBox::VbListBox(VbForm* form, const QString& name, int index)
    : QListWidget(form), ControlBase(form, index) {
    setObjectName(name);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        // Negative rows, from an emptied list or no current item, are not clicks.
        if (setting_ || row < 0) return;
        const QString window = Form() ? Form()->objectName() : QString();
        RunEventHandler((window + "." + objectName() + "_Click").toStdString(), click_);
    });
}

void VbListBox::AddItem(const QString& item) {
    Touch();
    setting_ = true;
    addItem(item);
    setting_ = false;
}

void VbListBox::Clear() {
    Touch();
    setting_ = true;
    clear();
    setting_ = false;
}

int VbListBox::ListCount() const {
    Touch();
    return count();
}

QString VbListBox::List(int i) const {
    Touch();
    return i >= 0 && i < count() ? item(i)->text() : QString();
}

int VbListBox::ListIndex() const {
    Touch();
    return currentRow();
}

void VbListBox::SetListIndex(int i) {
    Touch();
    // With 3 entries, -1 through 2 pass and 3 raises 380.
    if (i < -1 || i >= count())
        throw VbError(kErrInvalidPropertyValue, AppTitle(), "Invalid property value");
    setting_ = true;
    setCurrentRow(i);
    if (i == -1) clearSelection();
    setting_ = false;
    // Called directly, not through RunEventHandler, so an error from the handler reaches the
    // caller of SetListIndex.
    if (click_) click_();
}

QString VbListBox::Text() const {
    return List(ListIndex());
}

bool VbListBox::Enabled() const {
    Touch();
    return isEnabled();
}
void VbListBox::SetEnabled(bool enabled) {
    Touch();
    setEnabled(enabled);
}
bool VbListBox::Visible() const {
    Touch();
    return !isHidden();
}
void VbListBox::SetVisible(bool visible) {
    Touch();
    setVisible(visible);
}

}  // namespace vb
