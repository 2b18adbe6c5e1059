#pragma once
// What the log windows of both programs share: the design (a read-only text box filling the
// window, the "Files" and "Set" menus) and the handlers that behave alike: losing the focus
// stores the window's place and size ("LogTop", "LogLeft", "LogHeight", "LogWidth", twips,
// through the program's settings) and "Files" > "Close" unloads it. Each program derives its
// own frmLog and adds its load, resize, unload and menu handlers.

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

class LogWindowBase : public vb::VbForm {
    Q_OBJECT
  public:
    // onTopCaption: the caption of the "Set" menu's stay-on-top item.
    explicit LogWindowBase(const QString& onTopCaption);

    vb::VbMultiLineTextBox* txtLog;
    vb::VbMenu* mnuFiles;
    vb::VbMenu* mnuFilesClear;
    vb::VbMenu* mnuFilesClose;
    vb::VbMenu* mnuSet;
    vb::VbMenu* mnuSetOnTop;

    // Design: the client area and the text box in it, twips.
    static constexpr double kDesignScaleWidth = 5685;
    static constexpr double kDesignScaleHeight = 6375;
    static constexpr double kTextLeft = 90, kTextTop = 75, kTextWidth = 5490, kTextHeight = 6195;
    // The smallest size the user can give the window, twips.
    static constexpr double kMinHeight = 3500, kMinWidth = 1500;

  protected:
    void Form_Deactivate() override;
    void mnuFilesClose_Click();
    // Stores top, left, height and width.
    void SaveWindowPlace();
};
