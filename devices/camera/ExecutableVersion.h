#pragma once
// Whether a camera program's executable has at least a given version, from the version
// resource the system keeps for the file. Nothing in the programs calls it yet.
//
// A header of its own: Brindlecourt has its own test of this name, and a declaration seen
// beside it would make its unqualified calls ambiguous.

#include <QString>

// False, with the log line "** Function FileVersionIsRecent error: Not a 32-bit executable! **",
// when the file has no version resource. Otherwise found takes the file's "FileVersion" text
// with its commas turned into points, and the result is True when the program setting
// "ImagingSWVersionCheck" (default "1") is 0, else whether the version is at least minimum:
// the first three parts compared as whole numbers, major first (a missing part or one that
// is no number counts 0; equal versions pass).
bool FileVersionIsRecent(const QString& path, const QString& minimum, QString& found);
