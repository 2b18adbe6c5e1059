#include "automation/AutomationBodies.h"

namespace automation {

void InstallAutomationBodies() {
    // Each part that gives members their behaviour adds its installer here.
}

}  // namespace automation
