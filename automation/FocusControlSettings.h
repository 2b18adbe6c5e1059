#pragma once
// FocusControl's settings properties: the focus routine's parameters (keys of the active
// System file and the main window's Setup and Features controls), the AcquireStar settings
// (program settings, and the main window's AcquireStar check box) and the two switches that
// show the focus plot and histogram during a focus run.
//
// A read converts the stored or shown text strictly (Type mismatch for text that is not a
// number, Overflow for a whole number that does not fit), except the convergence boxes, whose
// leading number is read and no number reads 0. A write outside the property's accepted values
// is ignored without an error and logged (LogIgnored).

#include <QStringList>
#include <QVariant>

namespace automation {

namespace focuscontrol {

// Every settings property by its name without "get_"/"put_" ("Exposure"), in member order.
QStringList SettingProperties();
// What the property's get body answers: a 16-bit or 32-bit integer as int, a single widened to
// double, a double, a Boolean. Raises the read's error.
QVariant GetSetting(const QString& property);
// What the property's put body does with the value (given in the member's type as the server
// hands it over: short, int, bool or double).
void PutSetting(const QString& property, const QVariant& value);
// Stores a program setting for a client's write; one that the settings store refuses (reported
// there) fails the write with "Path/File access error", and the store is as it was.
void SaveProgramSetting(const char* name, const QString& text);

}  // namespace focuscontrol

// Installs the properties above as FocusControl's bodies.
void InstallFocusControlSettings();

}  // namespace automation
