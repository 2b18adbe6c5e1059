#pragma once
// The options window ("Options"): log retention and the two purge buttons, the focuser
// driver options, the camera delays, the pre-focus message, pop-ups, the log echo, the
// camera flush, the focus offset and the number of images after focusing. It reads every
// value at its load and stores every value when it closes.

#include <QString>
#include <cstdint>

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

// The two kinds of log the purge buttons delete.
inline constexpr int16_t kPurgeProgramLogs = 0;      // program logs, and temperature logs too
inline constexpr int16_t kPurgeTemperatureLogs = 1;  // temperature logs only

// Deletes, after a question, the program's own log files of that kind in folder that are
// more than days calendar days old. A missing folder is shown and logged; a file that
// cannot be deleted is logged and the others are still deleted.
void PurgeLogFiles(int16_t kind, int32_t days, const QString& folder);

class frmOptions_LogImage : public vb::VbForm {
    Q_OBJECT
  public:
    frmOptions_LogImage();

    vb::VbTextBox* txtPurgeLogFiles;
    vb::VbTextBox* txtPurgeTempLogFiles;
    vb::VbCommandButton* cmdPurgeLog;
    vb::VbCommandButton* cmdPurgeTempLog;
    vb::VbCheckBox* chkAutoDeleteLogs;
    vb::VbCheckBox* chkUseMaxImRoboDriver;
    vb::VbCheckBox* chkVerifyRoboFocusConfig;
    vb::VbTextBox* txtFocuserLinkDelay;
    vb::VbTextBox* txtCameraDelay;
    vb::VbTextBox* txtCameraDownloadTimeout;
    vb::VbCheckBox* chkPreFocusMoveMsgEnable;
    vb::VbTextBox* txtPreFocusMoveMsg;
    vb::VbTextBox* txtPreFocusMoveMsgTimer;
    vb::VbCheckBox* chkPopupMsgEnable;
    vb::VbCheckBox* chkUseACPLog;
    vb::VbCheckBox* chkFlushCamera;
    vb::VbTextBox* txtFlushCameraFrames;
    vb::VbTextBox* txtPostFocusImages;
    vb::VbCheckBox* chkEnableFocusOffset;
    vb::VbTextBox* txtFocusOffset;
    vb::VbMenu* mnuExit;

    void mnuExit_Click();
    void cmdPurgeLog_Click();
    void cmdPurgeTempLog_Click();
    // The two camera delays: the check on Enter and on leaving.
    void CameraDelay_KeyPress(vb::VbTextBox* box, int& keyAscii);
    void CameraDelay_LostFocus(vb::VbTextBox* box);

  protected:
    void InitializeComponent() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

  private:
    void StoreCameraDelay(const char* key, vb::VbTextBox* box);
    // The MaxIm RoboFocus driver box as it was at the load.
    bool useMaxImRoboDriverAtLoad_ = false;
};
