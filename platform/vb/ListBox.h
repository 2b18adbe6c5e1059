#pragma once
// A list box: a plain list of texts, one selected at most. Selecting an entry, by the user or
// by setting ListIndex in code, runs the Click handler. Like every control, touching it loads
// its window when that is not loaded.

#include <QListWidget>
#include <functional>

#include "platform/vb/Controls.h"

namespace vb {

class VbListBox : public QListWidget, public ControlBase {
    Q_OBJECT
  public:
    VbListBox(VbForm* form, const QString& name, int index = -1);

    void OnClick(std::function<void()> handler) { click_ = std::move(handler); }
    void AddItem(const QString& item);
    void Clear();
    int ListCount() const;
    // The text of entry i (from 0); "" outside the list.
    QString List(int i) const;
    // -1 for none; setting it selects that entry (-1: none) and runs the Click handler. An
    // index outside the list raises "Invalid property value" (380).
    int ListIndex() const;
    void SetListIndex(int i);
    // The selected entry's text, "" when none is selected.
    QString Text() const;
    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Visible() const;
    void SetVisible(bool visible);

  private:
    std::function<void()> click_;
    bool setting_ = false;
};

}  // namespace vb
