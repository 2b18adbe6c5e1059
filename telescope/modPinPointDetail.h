#pragma once
// What modPinPoint's sources share: the log, the settings, position texts and the engine.

#include <QString>
#include <memory>
#include <string>

#include "platform/plate/PinPoint.h"
#include "platform/vb/core/VbError.h"

namespace pinpoint {

void Log(const QString& line);
// A program setting; a missing or empty one is stored with the default.
QString Setting(const QString& name, const QString& defaultValue);
std::string Text(const QString& s);
// A number as plain text (no exponent for ordinary values, "." as decimal point).
QString Number(double value);
// Positions as the utility object writes them, default separators, decimals of the seconds.
QString HMS(double hours, int decimals);
QString DMS(double degrees, int decimals);
// A new engine object; raises when it cannot be made.
std::shared_ptr<plate::IPinPointPlate> NewPlate();
// source, " error: ", description, " (", number, ")"
QString ErrorLine(const vb::VbError& e);
bool IsInternetCatalog(int catalog);

}  // namespace pinpoint
