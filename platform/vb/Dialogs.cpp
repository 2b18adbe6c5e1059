#include "platform/vb/Dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "platform/vb/core/VbError.h"

namespace vb {
namespace {
struct ScriptState {
    bool scripted = false;
    std::deque<int> buttons;
    std::deque<QString> texts;
    std::vector<ShownDialog> shown;
};
ScriptState& State() {
    static ScriptState s;
    return s;
}

QString Title(const QString& title) {
    return title.isEmpty() ? QString::fromStdString(AppTitle()) : title;
}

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
void DialogScript::Reset() {
    const bool scripted = State().scripted;
    State() = ScriptState{};
    State().scripted = scripted;
}
const std::vector<ShownDialog>& DialogScript::Shown() {
    return State().shown;
}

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
    DialogScript::Record({"MsgBox", prompt, Title(title), buttons});
    if (DialogScript::IsScripted()) {
        int r = 0;
        return DialogScript::TakeButton(r) ? r : DefaultAnswer(buttons);
    }
    QMessageBox box;
    box.setWindowTitle(Title(title));
    box.setText(prompt);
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
        default:
            set = {{QMessageBox::Ok, vbOK}};
            break;
    }
    QMessageBox::StandardButtons sb;
    for (const B& b : set) sb |= b.qt;
    box.setStandardButtons(sb);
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
    return ok ? t : QString();
}

QString GetOpenFileName(const QString& title, const QString& filter, const QString& initialDir) {
    DialogScript::Record({"Open", filter, title, 0});
    if (DialogScript::IsScripted()) {
        QString t;
        return DialogScript::TakeText(t) ? t : QString();
    }
    return QFileDialog::getOpenFileName(nullptr, title, initialDir, QtFilter(filter));
}

QString GetSaveFileName(const QString& title, const QString& filter, const QString& initialDir,
                        const QString& defaultName) {
    DialogScript::Record({"Save", filter, title, 0});
    if (DialogScript::IsScripted()) {
        QString t;
        return DialogScript::TakeText(t) ? t : QString();
    }
    QString start = initialDir;
    if (!defaultName.isEmpty())
        start = initialDir.isEmpty() ? defaultName : initialDir + "/" + defaultName;
    return QFileDialog::getSaveFileName(nullptr, title, start, QtFilter(filter));
}

QString BrowseForFolder(const QString& title, const QString& initialDir) {
    DialogScript::Record({"Folder", QString(), title, 0});
    if (DialogScript::IsScripted()) {
        QString t;
        return DialogScript::TakeText(t) ? t : QString();
    }
    return QFileDialog::getExistingDirectory(nullptr, title, initialDir);
}

}  // namespace vb
