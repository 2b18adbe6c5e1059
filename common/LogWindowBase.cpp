/*
 * Builds the shared log window. The constructor sizes the form to its design, then adds the Files
 * and Set menus and a read-only, unwrapped text box with both scroll bars and a button-face
 * background. Only Close is wired to a handler here. Each time the window loses the focus, its
 * top, left, height and width are written through the installed services.
 */
#include "common/LogWindowBase.h"

#include "common/ProgramServices.h"
#include "platform/vb/Colors.h"
#include "platform/vb/Twips.h"
#include "platform/vb/core/VbFormat.h"

LogWindowBase::LogWindowBase(const QString& onTopCaption) : vb::VbForm("frmLog") {
    vb::MoveTwips(this, 0, 0, kDesignScaleWidth, kDesignScaleHeight);  // the menu bar adds to it
    mnuFiles = new vb::VbMenu(this, "mnuFiles", "Files");
    mnuFilesClear = new vb::VbMenu(this, "mnuFilesClear", "Clear", mnuFiles);
    mnuFilesClose = new vb::VbMenu(this, "mnuFilesClose", "Close", mnuFiles);
    mnuSet = new vb::VbMenu(this, "mnuSet", "Set");
    mnuSetOnTop = new vb::VbMenu(this, "mnuSetOnTop", onTopCaption, mnuSet);

    txtLog = new vb::VbMultiLineTextBox(this, "txtLog");
    txtLog->setReadOnly(true);
    txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette pal = txtLog->palette();
    pal.setColor(QPalette::Base, vb::ToQColor(vb::vbButtonFace));
    txtLog->setPalette(pal);
    vb::MoveTwips(txtLog, kTextLeft, kTextTop, kTextWidth, kTextHeight);

    // Clear and the stay-on-top item are left unwired; only Close unloads the window from here.
    mnuFilesClose->OnClick([this] { mnuFilesClose_Click(); });
}

void LogWindowBase::SaveWindowPlace() {
    // The four values are written in this order, each as VB number text; with the fallback
    // services they stay only in memory.
    for (const auto& [name, value] :
         {std::pair{"LogTop", Top()}, std::pair{"LogLeft", Left()},
          std::pair{"LogHeight", Height()}, std::pair{"LogWidth", Width()}})
        Services().SaveProfileValue(name, QString::fromStdString(vb::NumberText(value)));
}

void LogWindowBase::Form_Deactivate() {
    SaveWindowPlace();
}

void LogWindowBase::mnuFilesClose_Click() {
    Unload();
}
