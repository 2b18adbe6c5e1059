#pragma once
// The focus monitor watching a whole night: shown, its stop set to the night's end, Monitor
// pressed. The monitor's own stop is 6 hours after its opening, which would leave the rest of
// a longer night unwatched. Shared by the monitor's tests and the focus-drift benchmark.

#include <QString>

#include "platform/vb/core/VbFormat.h"
#include "wizards/frmMonitorFocusWizard.h"

namespace monitornight {

inline void MonitorTheNight(frmMonitorFocusWizard& monitor, double hours) {
    monitor.Show();
    monitor.txtAutoStop->SetText(QString::fromStdString(vb::NumberText(hours)));
    monitor.cmdFocusMonitor->SetValue(true);
}

}  // namespace monitornight
