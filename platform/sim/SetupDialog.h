#pragma once
// The drivers' own setup dialogs: a small modal window of numeric settings with OK and
// Cancel. With dialogs scripted (tests) the dialog is only recorded, as kind "SetupDialog"
// with the window title, and nothing changes.

#include <functional>
#include <string>
#include <vector>

namespace sim {

struct SetupField {
    std::string label;
    double value = 0;
    double minimum = 0;
    double maximum = 1e6;
    int decimals = 0;
    std::function<void(double)> apply;  // called with the new value on OK
};

void ShowSetupDialog(const std::string& title, const std::vector<SetupField>& fields);

}  // namespace sim
