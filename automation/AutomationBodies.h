#pragma once
// Installs the bodies and lifetime steps of the automation members that the program has,
// from the parts that own their behaviour. The executable calls it once, before the server
// takes its name.

namespace automation {

void InstallAutomationBodies();

}  // namespace automation
