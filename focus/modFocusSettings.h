#pragma once
// The focus engine's reading of its settings: System file values of the active System and
// numbers in the main window's text boxes.

#include <QString>
#include <cstdint>

#include "common/core/OperationLimits.h"

// A System file value of the active System (iniGetData with the default), converted; a text
// that is no number raises Type mismatch (13).
int16_t SystemInt(const char* section, const char* key, const char* defaultValue);
int32_t SystemLong(const char* section, const char* key, const char* defaultValue);
double SystemNumber(const char* section, const char* key, const char* defaultValue);
// A number of the active System file brought into its range: a hand-edited or damaged file's
// value outside it becomes the nearest end, a text that is no number the range's fallback, each
// logged as "System file <key> = <text> is out of range (<least> to <most>): <used> is used".
double SystemNumberInRange(const char* section, const char* key, const char* defaultValue,
                           const kvlimits::Range& range);
// "1"/"0" or "True"/"False".
bool SystemBool(const char* section, const char* key, const char* defaultValue);
// Reads boolCCDCentralRegionEnable and sngCCDCentralRegionFraction (and hands them to the
// star-on-chip plot).
void ReadCentralRegionSettings();

// The number in a text box of the main window; a text that is no number raises 13.
double BoxNumber(const QString& text);

// Brings a number in the main window's exposure box into the focus exposure's range before an
// operation exposes with it, logged: the box may hold what no entry check has seen (typed and
// not yet left). A box without a number is left to the operation's entry checks.
void BoundFocusExposure();
