#include "automation/AutomationBodies.h"

#include "automation/ClientCounting.h"

namespace automation {

void InstallAutomationBodies() {
    // Each part that gives members their behaviour adds its installer here.
    InstallClientCounting();
}

}  // namespace automation
