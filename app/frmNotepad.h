#pragma once
// The text editor ("Edit File"): the notes file and System files. Openers set Text1's tag to
// the file and show the window; it reads the file when it becomes active. Editing the
// active System file saves the main window's values into it first, closes the System
// Profile and V-curve windows while it is edited, reloads the System into the main window
// at each save, and shows those windows again when the editor closes. "New" opens further
// editor windows; each keeps its own text, file and state.

#include <QDateTime>
#include <QString>

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

class frmNotepad : public vb::VbForm {
    Q_OBJECT
  public:
    frmNotepad();

    vb::VbMultiLineTextBox* Text1;  // its tag is the file the window shows
    vb::VbMenu* mnuFile;
    vb::VbMenu* mnuFileNew;
    vb::VbMenu* mnuFileOpen;
    vb::VbMenu* mnuFilePrint;
    vb::VbMenu* mnuFileSave;
    vb::VbMenu* mnuFileSaveAs;
    vb::VbMenu* mnuExit;
    vb::VbMenu* mnuSet;
    vb::VbMenu* mnuSetOnTop;

    // The text was changed since it was read or saved.
    bool boolTextChanged = false;
    // The file Save, Print and Save As start from.
    QString strEditFilePath;
    // The System Profile or V-curve window was closed for editing the active System file.
    bool boolProfileWasClosed = false;
    bool boolVCurveWasClosed = false;

    // Empties the text, then reads the file when it exists.
    void GetFileText(const QString& path);
    // The Open dialog, and the file chosen there in this window.
    void OpenFile();
    // Writes the text to the window's file; false (and the message) when it could not.
    bool SaveFileData();

    // Asked at activation when the file changed on disk while the text has unsaved edits.
    static constexpr const char* kChangedOnDiskQuestion =
        "The file has been changed outside this window.\r\n"
        "Reload it and lose your changes?";

    // The smallest size the user can give the window, twips.
    static constexpr double kMinHeight = 3500, kMinWidth = 1500;

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;

  private:
    void mnuFileNew_Click();
    void mnuFileOpen_Click();
    void mnuFilePrint_Click();
    void mnuFileSave_Click();
    void mnuFileSaveAs_Click();
    void mnuExit_Click();
    void mnuSetOnTop_Click();
    void CloseSystemWindows();
    void ShowSystemWindowsAgain();

    // A file as it stands on disk.
    struct FileStamp {
        QString path;
        bool exists = false;
        QDateTime modified;
        qint64 size = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp Stamp(const QString& path);
    // What the text was read from, and whether that file existed but could not be read
    // (such a file is never written back empty).
    FileStamp readFrom_;
    bool readFailed_ = false;
    // The reload question is on show.
    bool askingToReload_ = false;
};
