#pragma once
// Brindlecourt's main window.

#include "platform/vb/Controls.h"
#include "platform/vb/VbForm.h"

namespace brindlecourt {

class frmMain : public vb::VbForm {
    Q_OBJECT
  public:
    frmMain();

  protected:
    void InitializeComponent() override;
};

}  // namespace brindlecourt
