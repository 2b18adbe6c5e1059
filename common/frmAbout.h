#pragma once
// The About window: the program's title, version, credits and disclaimer, and a button
// that starts the operating system's system-information program when one is registered.

#include <QString>

#include "platform/vb/Controls.h"
#include "platform/vb/PictureBox.h"
#include "platform/vb/VbForm.h"
#include "platform/win/RegistryStore.h"

class frmAbout : public vb::VbForm {
    Q_OBJECT
  public:
    frmAbout();

    vb::VbPictureBox* picIcon;
    vb::VbLabel* lblTitle;
    vb::VbLabel* lblVersion;
    vb::VbLabel* lblDescription;
    vb::VbLabel* lblDisclaimer;
    vb::VbCommandButton* cmdOK;
    vb::VbCommandButton* cmdSysInfo;

    // Starts the system-information program named in the registry; does nothing when none
    // is named or it cannot be started.
    void StartSysInfo();

  protected:
    void InitializeComponent() override;
    void Form_Load() override;

  private:
    void cmdOK_Click();
    void cmdSysInfo_Click();
    void DrawIcon();
};

// A string value of a registry key (opened with all access, read into 1024 bytes, the
// terminating zero dropped): true and the text, or false and "" when the key cannot be
// opened or the value read. The key is closed in every case.
bool GetKeyValue(win::HKEY root, const QString& keyName, const QString& valueName, QString& value);
