#pragma once
// The System Profile in the active System file: reading its header lines and records, the
// means of the records in use with their report, and the two ways records are written
// (appending one; rewriting them all behind a backup). The record format and the means are
// in vcurve/core/ProfileRecords.h.

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "vcurve/core/ProfileRecords.h"

// Records (or header lines) as the Qt-free core takes them, and back.
std::vector<std::string> ToCoreRecords(const QStringList& records);
QStringList FromCoreRecords(const std::vector<std::string>& records);

// Reads the active System file ("System Path" + "System Name") into its header lines (up to
// and including the "[Data]" line) and its records. A missing file is logged ("ini file does
// not exist") and gives two empty lists.
void ReadSystemFileData(QStringList& headerLines, QStringList& records);

// The means of the records in use. Only a successful computation writes the caller's table;
// an empty list or a malformed record in use is shown and logged (label "modUtility sub
// GetMeanSlope"), sets boolOperationFailed and leaves the table as it was. True on success.
bool GetMeanSlope(const QStringList& records, vcurve::ProfileMeans& means);

// The backup of a System file: its name less the last three characters, then "old".
QString ProfileBackupFileName(const QString& systemFile);

// Appends one record and a CR LF to an existing System file. A file that does not end with a
// line break gets one first, and one without a "[Data]" line gets that line, so the record
// reads back as a record. The file is saved whole: a failed save leaves it as it was. Raises
// vb::VbError (53 missing file, 75 a failed write).
void AppendProfileRecord(const QString& systemFile, const QString& record);

// Rewrites the records of a System file: copies the file to its backup, lets messages run,
// then writes the header as it is on disk at that moment (up to and including "[Data]",
// byte for byte) and the records in the given order, each with CR LF, into a temporary file
// that replaces the System file only when complete. On any failure the file is left as it
// was, the failure is shown and logged ("Error n: description", CR LF, label), and false is
// returned.
bool RewriteProfileRecords(const QString& systemFile, const QStringList& records,
                           const QString& label);
