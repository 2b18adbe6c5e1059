#pragma once
// Values of the operations' ranges (common/core/OperationLimits.h) as they come in from a
// System file, the settings store or a window: a value outside its range is brought into it
// and logged, so that it never reaches the camera or a wait.

#include <QString>

#include "common/core/OperationLimits.h"

// Logs "<what> = <held> is out of range (<least> to <most>): <used> is used", where what names
// the value and where it came from ("System file Exposure", "Setting AcquireSettleTime").
void LogBroughtIntoRange(const QString& what, const QString& held, const kvlimits::Range& range,
                         const QString& used);

// The value brought into its range; a value outside it is logged.
double BoundedValue(const QString& what, double value, const kvlimits::Range& range);
