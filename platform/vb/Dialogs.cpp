/*
 * Shows message boxes, text prompts and file and folder pickers through Qt, or, in scripted mode,
 * answers them from queued values without showing anything. Every dialog function first appends a
 * ShownDialog to one process-wide ScriptState, then either pops the next queued answer or runs the
 * Qt dialog. MsgBox reads the button queue, while InputBox and the file and folder functions all
 * read the one text queue in call order.
 */
#include "platform/vb/Dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "platform/vb/core/VbError.h"

namespace vb {
namespace {
// buttons and texts are FIFO queues consumed from the front; shown grows by one entry per dialog
// call, scripted or not.
struct ScriptState {
    bool scripted = false;
    std::deque<int> buttons;
    std::deque<QString> texts;
    std::vector<ShownDialog> shown;
};
// A function-local static, so the state is built on first use rather than during static
// initialisation.
ScriptState& State() {
    static ScriptState s;
    return s;
}

// Only an empty title falls back to AppTitle; a title of spaces is kept as given.
QString Title(const QString& title) {
    return title.isEmpty() ? QString::fromStdString(AppTitle()) : title;
}

// The low three bits pick the button set, e.g. vbYesNo | vbQuestion = 36, and 36 & 7 = 4 answers
// vbNo.
int DefaultAnswer(int buttons) {
    switch (buttons & 7) {
        case vbOKOnly:
            return vbOK;
        case vbYesNo:
            return vbNo;
        case vbAbortRetryIgnore:
            return vbAbort;
        default:
            return vbCancel;
    }
}

// Qt's filter form from "Description (*.ext)|..." or plain "Description (*.ext)".
QString QtFilter(const QString& filter) {
    // Only the separator changes: "Text (*.txt)|All (*.*)" becomes "Text (*.txt);;All (*.*)".
    QString f = filter;
    f.replace('|', ";;");
    return f;
}
}  // namespace

void DialogScript::SetScripted(bool scripted) {
    State().scripted = scripted;
}
bool DialogScript::IsScripted() {
    return State().scripted;
}
void DialogScript::AnswerButton(int result) {
    State().buttons.push_back(result);
}
void DialogScript::AnswerText(const QString& text) {
    State().texts.push_back(text);
}
// The flag is saved first because assigning a fresh ScriptState would also turn scripted mode off.
void DialogScript::Reset() {
    const bool scripted = State().scripted;
    State() = ScriptState{};
    State().scripted = scripted;
}
const std::vector<ShownDialog>& DialogScript::Shown() {
    return State().shown;
}

// An empty queue returns false and leaves result untouched, so each caller picks its own fallback.
bool DialogScript::TakeButton(int& result) {
    if (State().buttons.empty()) return false;
    result = State().buttons.front();
    State().buttons.pop_front();
    return true;
}
bool DialogScript::TakeText(QString& text) {
    if (State().texts.empty()) return false;
    text = State().texts.front();
    State().texts.pop_front();
    return true;
}
void DialogScript::Record(const ShownDialog& d) {
    State().shown.push_back(d);
}

int MsgBox(const QString& prompt, int buttons, const QString& title) {
    // Recorded before the scripted check, so tests see the box even when it is answered from the
    // queue; the title is recorded already defaulted.
    DialogScript::Record({"MsgBox", prompt, Title(title), buttons});
    if (DialogScript::IsScripted()) {
        int r = 0;
        // A queued value is returned as is, without checking it against this box's button set.
        return DialogScript::TakeButton(r) ? r : DefaultAnswer(buttons);
    }
    QMessageBox box;
    box.setWindowTitle(Title(title));
    box.setText(prompt);
    // Mask 0x70 keeps the icon bits, so 48 gives a warning icon and 0 no icon.
    switch (buttons & 0x70) {
        case vbCritical:
            box.setIcon(QMessageBox::Critical);
            break;
        case vbQuestion:
            box.setIcon(QMessageBox::Question);
            break;
        case vbExclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case vbInformation:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    struct B {
        QMessageBox::StandardButton qt;
        int vb;
    };
    // The same pairs build the box and translate the pressed Qt button back to a result code.
    std::vector<B> set;
    switch (buttons & 7) {
        case vbOKCancel:
            set = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}};
            break;
        case vbAbortRetryIgnore:
            set = {{QMessageBox::Abort, vbAbort},
                   {QMessageBox::Retry, vbRetry},
                   {QMessageBox::Ignore, vbIgnore}};
            break;
        case vbYesNoCancel:
            set = {{QMessageBox::Yes, vbYes},
                   {QMessageBox::No, vbNo},
                   {QMessageBox::Cancel, vbCancel}};
            break;
        case vbYesNo:
            set = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}};
            break;
        case vbRetryCancel:
            set = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}};
            break;
        // vbOKOnly and the unassigned values 6 and 7 get a single OK button.
        default:
            set = {{QMessageBox::Ok, vbOK}};
            break;
    }
    QMessageBox::StandardButtons sb;
    for (const B& b : set) sb |= b.qt;
    box.setStandardButtons(sb);
    // A returned value that matches no pair falls through to DefaultAnswer below.
    const int pressed = box.exec();
    for (const B& b : set)
        if (pressed == b.qt) return b.vb;
    return DefaultAnswer(buttons);
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    DialogScript::Record({"InputBox", prompt, Title(title), 0});
    if (DialogScript::IsScripted()) {
        QString t;
        return DialogScript::TakeText(t) ? t : QString();
    }
    bool ok = false;
    const QString t =
        QInputDialog::getText(nullptr, Title(title), prompt, QLineEdit::Normal, defaultText, &ok);
    // A cancelled prompt gives an empty string even if text was typed.
    return ok ? t : QString();
}

namespace {
QString OwnerName(QWidget* owner) {
    return owner ? owner->objectName() : QString();
}

// The platform's file dialog, owned by owner, showing the filterIndex-th filter first and
// handing back the one chosen.
QString RunFileDialog(bool save, const QString& title, const QString& filter,
                      const QString& initialDir, const QString& defaultName, int* filterIndex,
                      QWidget* owner) {
    QFileDialog dialog(owner, title, initialDir);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Empty segments are dropped, so a trailing "|" adds no filter and indexes count only real
    // filters.
    const QStringList filters = QtFilter(filter).split(";;", Qt::SkipEmptyParts);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    // filterIndex counts from 1; with three filters and *filterIndex == 2, filters[1] is shown
    // first, while 0 or out-of-range values leave Qt's first.
    if (filterIndex && *filterIndex >= 1 && *filterIndex <= filters.size())
        dialog.selectNameFilter(filters[*filterIndex - 1]);
    if (!defaultName.isEmpty()) dialog.selectFile(defaultName);
    // Cancelling returns before *filterIndex is written, so the caller's value survives.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    if (filterIndex) {
        const int chosen = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
        // If indexOf gives -1, *filterIndex keeps the value passed in.
        if (chosen >= 0) *filterIndex = chosen + 1;
    }
    return dialog.selectedFiles().first();
}
}  // namespace

QString GetOpenFileName(const QString& title, const QString& filter, const QString& initialDir,
                        int* filterIndex, QWidget* owner) {
    // The filter string is stored in the prompt field, and the index recorded is the one passed
    // in, before the dialog changes it.
    DialogScript::Record(
        {"Open", filter, title, 0, filterIndex ? *filterIndex : 0, OwnerName(owner)});
    if (DialogScript::IsScripted()) {
        QString t;
        return DialogScript::TakeText(t) ? t : QString();
    }
    return RunFileDialog(false, title, filter, initialDir, {}, filterIndex, owner);
}

QString GetSaveFileName(const QString& title, const QString& filter, const QString& initialDir,
                        const QString& defaultName, int* filterIndex, QWidget* owner) {
    DialogScript::Record(
        {"Save", filter, title, 0, filterIndex ? *filterIndex : 0, OwnerName(owner)});
    if (DialogScript::IsScripted()) {
        QString t;
        return DialogScript::TakeText(t) ? t : QString();
    }
    return RunFileDialog(true, title, filter, initialDir, defaultName, filterIndex, owner);
}

QString BrowseForFolder(const QString& title, const QString& initialDir, QWidget* owner) {
    DialogScript::Record({"Folder", QString(), title, 0, 0, OwnerName(owner)});
    if (DialogScript::IsScripted()) {
        QString t;
        return DialogScript::TakeText(t) ? t : QString();
    }
    return QFileDialog::getExistingDirectory(owner, title, initialDir);
}

}  // namespace vb
