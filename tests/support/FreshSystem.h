#pragma once
// A fresh System file for tests of the windows that read and write the active System.

#include <QByteArray>
#include <QString>

#include "common/modFile_IO.h"
#include "common/modSystemFile.h"
#include "tests/support/TestFiles.h"

namespace kvtest {

// A System file's sections with no records: one exposure setting, the rest empty.
inline const QByteArray kSystemWithoutRecords =
    "[Config]\r\nExposure=1\r\n[User]\r\n[System]\r\n[Data]\r\n";

// Writes "MySystem.ini" with the sections above into folder and makes it the active System,
// the folder also being the data folder.
inline void UseFreshSystemFile(const QString& folder) {
    strDataFolder = folder;
    strSystemPath = folder + "/";
    strSystemFileName = "MySystem.ini";
    WriteBytes(strSystemPath + strSystemFileName, kSystemWithoutRecords);
}

}  // namespace kvtest
