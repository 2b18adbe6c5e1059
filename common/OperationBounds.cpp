/*
 * Checks incoming values against their operation ranges and brings stray ones into range, logging
 * each change through the installed services.
 */
#include "common/OperationBounds.h"

#include <cmath>

#include "common/ProgramServices.h"
#include "platform/vb/core/VbFormat.h"

namespace {
// NaN gets its own text here rather than going through NumberText.
QString Plain(double value) {
    return std::isnan(value) ? QString("NaN") : QString::fromStdString(vb::NumberText(value));
}
}  // namespace

void LogBroughtIntoRange(const QString& what, const QString& held, const kvlimits::Range& range,
                         const QString& used) {
    Services().AddToLog(what + " = " + held + " is out of range (" + Plain(range.least) + " to " +
                        Plain(range.most) + "): " + used + " is used");
}

double BoundedValue(const QString& what, double value, const kvlimits::Range& range) {
    // A value in range comes back unchanged with nothing logged; otherwise IntoRange picks the
    // value used, and the log line shows both the held and the used value.
    if (kvlimits::InRange(range, value)) return value;
    const double used = kvlimits::IntoRange(range, value);
    LogBroughtIntoRange(what, Plain(value), range, Plain(used));
    return used;
}
