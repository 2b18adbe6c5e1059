#pragma once
// The folder-picker window: its object lives from start-up to shut-down, but the program
// picks folders with the folder dialog (BrowseForFolder) and never shows this window.

#include "platform/vb/VbForm.h"

class frmDirPick : public vb::VbForm {
  public:
    frmDirPick() : vb::VbForm("frmDirPick") {}
};
