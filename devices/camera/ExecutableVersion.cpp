/*
 * Reads an executable's file version from its version resource and compares its first three parts
 * with a minimum. The found text is filled in before the ImagingSWVersionCheck setting is read, so
 * it is there even when that setting turns the comparison off.
 */
#include "devices/camera/ExecutableVersion.h"

#include <QStringList>

#include "common/ProgramServices.h"
#include "common/modUtility.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/FileVersion.h"

namespace {

// The first three parts of a version text; a text without "." or "," is one part.
QStringList VersionParts(const QString& text) {
    QStringList parts;
    GetVersionPart(text, parts);
    if (parts.isEmpty()) parts << text;
    return parts;
}

double Part(const QStringList& parts, int i) {
    return i < parts.size() ? vb::Int(vb::Val(parts[i].toStdString())) : 0;
}

}  // namespace

bool FileVersionIsRecent(const QString& path, const QString& minimum, QString& found) {
    if (win::GetFileVersionInfoSize(path.toStdString()) == 0) {
        Services().AddToLog("** Function FileVersionIsRecent error: Not a 32-bit executable! **");
        return false;
    }
    found = GetFileVersionStrings(path).fileVersion;
    found.replace(',', '.');
    if (vb::Val(Services().GetProfileValue("ImagingSWVersionCheck", "1").toStdString()) == 0)
        return true;
    const QStringList have = VersionParts(found), wanted = VersionParts(minimum);
    for (int i = 0; i < 3; ++i) {
        // The first unequal part decides. For 3.10.0 against 3.9.5 the loop stops at the second
        // part, and 10 > 9 gives true; three equal parts fall through to true.
        if (Part(have, i) != Part(wanted, i)) return Part(have, i) > Part(wanted, i);
    }
    return true;
}
