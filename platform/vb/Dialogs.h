#pragma once
// Message boxes, prompts and file and folder dialogs, all through one service. Tests put
// the service in scripted mode and queue the answers; every dialog shown is recorded.

#include <QString>
#include <QStringList>
#include <deque>
#include <variant>

class QWidget;

namespace vb {

enum MsgBoxButtons {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
};
enum MsgBoxResult {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7
};

// MsgBox(prompt, buttons, title): the button pressed. The title defaults to the program's.
int MsgBox(const QString& prompt, int buttons = vbOKOnly, const QString& title = {});
// InputBox: the typed text, or "" when cancelled.
QString InputBox(const QString& prompt, const QString& title = {}, const QString& defaultText = {});
// Open/save file dialogs: the chosen path, or "" when cancelled. filter uses the
// "Description (*.ext)" form, entries separated by "|". filterIndex, when given, is the
// filter shown first (from 1) and receives the one the user chose; owner, when given, is the
// window the dialog belongs to.
QString GetOpenFileName(const QString& title, const QString& filter, const QString& initialDir = {},
                        int* filterIndex = nullptr, QWidget* owner = nullptr);
QString GetSaveFileName(const QString& title, const QString& filter, const QString& initialDir = {},
                        const QString& defaultName = {}, int* filterIndex = nullptr,
                        QWidget* owner = nullptr);
// Folder picker: the chosen folder, or "" when cancelled.
QString BrowseForFolder(const QString& title, const QString& initialDir = {},
                        QWidget* owner = nullptr);

// What a shown dialog was, for tests.
struct ShownDialog {
    QString kind;  // "MsgBox", "InputBox", "Open", "Save", "Folder"
    QString prompt;
    QString title;
    int buttons = 0;
    int filterIndex = 0;  // file dialogs: the filter shown first (from 1), 0 for none
    QString owner;        // the owning window's name, empty for none
};

class DialogScript {
  public:
    // Scripted mode: dialogs take queued answers instead of showing; an empty queue answers
    // Cancel (or No, or OK for an OK-only box) and "".
    static void SetScripted(bool scripted);
    static bool IsScripted();
    static void AnswerButton(int result);
    static void AnswerText(const QString& text);  // also the path of a file or folder dialog
    static void Reset();
    static const std::vector<ShownDialog>& Shown();

    // Used by the dialog functions.
    static bool TakeButton(int& result);
    static bool TakeText(QString& text);
    static void Record(const ShownDialog& d);
};

}  // namespace vb
