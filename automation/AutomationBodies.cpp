#include "automation/AutomationBodies.h"

#include "automation/ClientCounting.h"
#include "automation/FocusControlOperations.h"
#include "automation/FocusControlResults.h"
#include "automation/FocusControlSettings.h"
#include "automation/FocuserHub.h"
#include "automation/TelescopeHub.h"

namespace automation {

void InstallAutomationBodies() {
    // Each part that gives members their behaviour adds its installer here.
    InstallClientCounting();
    InstallFocusControlOperations();
    InstallFocusControlResults();
    InstallFocusControlSettings();
    InstallFocuserHub();
    InstallTelescopeHub();
}

}  // namespace automation
