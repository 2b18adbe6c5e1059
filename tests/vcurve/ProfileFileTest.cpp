// The System Profile in a System file: reading, the means' report, appending and rewriting.

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "common/ProgramState.h"
#include "common/modSystemFile.h"
#include "common/modUtility.h"
#include "platform/vb/core/VbError.h"
#include "platform/win/PrivateProfile.h"
#include "tests/support/FakeServices.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestFiles.h"
#include "vcurve/modProfile.h"

namespace {

// Six header lines end with "[Data]", the line after which every reader takes the text as records
// rather than settings.
const QByteArray kHeader =
    "[Config]\r\nSubFrameWidth=100\r\n\r\n[System]\r\nLeftSlope=-0.1\r\n[Data]\r\n";
// kOld is older than kNew, so an oldest-first sort puts kOld first; kOld's trailing space and
// kNew's double space show that records are kept as written.
const char* kOld = "Y 2026/03/14 21:00:00 -12.34 -0.100000 0.120000 0.0000 0.0000 3 4 ";
const char* kNew = "Y 2026/03/15 22:30:05 10.00 -0.200000 0.140000 0.0000 0.0000 5 6 clear  sky";

// Each test works in a fresh temporary folder that the settings name as the System file's path,
// and it starts with the shared failure flag cleared.
class ProfileFile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath("MySystem.ini");
        services.settings["System Path"] = dir.path() + "/";
        services.settings["System Name"] = "MySystem.ini";
        boolOperationFailed = false;
    }
    // Read fills both lists from the System file that the settings point to.
    void Read() { ReadSystemFileData(header, records); }

    QTemporaryDir dir;
    QString file;
    kvtest::FakeServices services;
    QStringList header, records;
};

}  // namespace

// The blank line between the two records is dropped, so only the records themselves come back.
TEST_F(ProfileFile, ReadSplitsHeaderAndRecords) {
    kvtest::WriteBytes(file, kHeader + kOld + "\r\n\r\n" + kNew + "\r\n");
    Read();
    EXPECT_EQ(header.size(), 6);
    EXPECT_EQ(header.last(), "[Data]");
    EXPECT_EQ(records, (QStringList{kOld, kNew}));

    QFile::remove(file);
    // A missing file leaves both lists empty and logs a single line.
    Read();
    EXPECT_TRUE(header.isEmpty());
    EXPECT_TRUE(records.isEmpty());
    EXPECT_EQ(services.log, QStringList{"ini file does not exist"});
}

// The profile's reader, the settings' reader and the check of a System file end the settings
// at the same line: one that holds "[Data]" as written, and no header in another letter case.
TEST_F(ProfileFile, EveryReaderStartsTheRecordsAtTheSameLine) {
    // Only the exact text "[Data]", anywhere in a line, starts the records; other letter cases or
    // spacing leave everything as settings.
    const struct {
        const char* line;
        bool startsRecords;
    } cases[] = {
        {"[Data]", true},  {"old [Data] line", true}, {"[DATA]", false},
        {"[data]", false}, {" [ Data ] ", false},     {"[Data ]", false},
    };
    for (const auto& c : cases) {
        kvtest::WriteBytes(
            file, QByteArray("[Config]\r\nA=1\r\n[User]\r\n") + c.line + "\r\n[System]\r\nB=2\r\n");
        Read();
        if (c.startsRecords) {
            EXPECT_EQ(records, (QStringList{"[System]", "B=2"})) << c.line;
            EXPECT_EQ(header.last(), c.line);
        } else {
            EXPECT_TRUE(records.isEmpty()) << c.line;
        }
        // Once "[Data]" starts the records, the "[System]" line after it is no longer a section,
        // so the key read gives its default "none".
        EXPECT_EQ(win::GetPrivateProfileString("System", "B", "none", 10, file.toStdString()),
                  c.startsRecords ? "none" : "2")
            << c.line;
        // SystemFileProblem returns empty text for a usable file and a reason for a file whose
        // records never start.
        EXPECT_EQ(SystemFileProblem(file).isEmpty(), !c.startsRecords)
            << c.line << ": " << SystemFileProblem(file).toStdString();
    }
}

// On failure the caller's means stay as they were, and the one report is shown, logged and kept in
// strErrorMessage, with the failure flag set.
TEST_F(ProfileFile, MeansReachTheCallerOnlyOnSuccess) {
    const vcurve::ProfileMeans before{1, 2, 3, 4, 5, 6};
    struct Case {
        const char* name;
        QStringList records;
        QString report;
    };
    const Case cases[] = {
        {"empty profile",
         {},
         "Error -2147220480:  Input Data Array is Empty \r\nmodUtility sub GetMeanSlope"},
        {"malformed record in use",
         {kOld, "Y 2026/03/14 21:00:00 1.00 x 0.1 0 0 3 4"},
         "Error 13: Type mismatch\r\nmodUtility sub GetMeanSlope"},
    };
    for (const Case& c : cases) {
        services.popups.clear();
        services.log.clear();
        boolOperationFailed = false;
        vcurve::ProfileMeans means = before;
        EXPECT_FALSE(GetMeanSlope(c.records, means)) << c.name;
        EXPECT_EQ(means.leftSlope, 1) << c.name;
        EXPECT_EQ(means.count, 6) << c.name;
        EXPECT_EQ(services.popups, QStringList{c.report}) << c.name;
        EXPECT_EQ(services.log, QStringList{c.report}) << c.name;
        EXPECT_EQ(strErrorMessage, c.report) << c.name;
        EXPECT_TRUE(boolOperationFailed) << c.name;
    }

    vcurve::ProfileMeans means = before;
    // A record marked N is not in use, so its malformed field is never read; success with nothing
    // in use still resets the means to 0.
    EXPECT_TRUE(GetMeanSlope({"N 2026/03/14 21:00:00 x"}, means));
    EXPECT_EQ(means.count, 0);
    EXPECT_EQ(means.leftSlope, 0);
    EXPECT_TRUE(GetMeanSlope({kOld, kNew}, means));
    // (12.34 + 10.00) / 2 = 11.17, so the sign of kOld's -12.34 does not enter this mean.
    EXPECT_NEAR(means.pid, 11.17, 1e-5);
    EXPECT_EQ(means.count, 2);
}

TEST_F(ProfileFile, AppendKeepsARecordAfterDataLine) {
    struct Case {
        const char* name;
        QByteArray before, after;
    };
    const QByteArray rec = "Y 2026/03/14 21:00:00 1.00 -0.1 0.1 0.0000 0.0000 0 0 ";
    // A missing final line break is added before the record, and a file with no "[Data]" line gets
    // one first.
    const Case cases[] = {
        {"a sound file", kHeader, kHeader + rec + "\r\n"},
        {"no final line break", kHeader + kOld, kHeader + kOld + "\r\n" + rec + "\r\n"},
        {"neither line break nor [Data]", "[Config]\r\nA=1",
         "[Config]\r\nA=1\r\n[Data]\r\n" + rec + "\r\n"},
    };
    for (const Case& c : cases) {
        kvtest::WriteBytes(file, c.before);
        AppendProfileRecord(file, QString::fromLatin1(rec));
        EXPECT_EQ(kvtest::ReadBytes(file), c.after) << c.name;
    }
    Read();
    EXPECT_EQ(records, QStringList{QString::fromLatin1(rec)});
    // The record's trailing space survives on disk.
    EXPECT_EQ(kvtest::ReadBytes(file).right(3), QByteArray(" \r\n"));

    QFile::remove(file);
    // Appending to a missing file raises error 53 and creates no file.
    try {
        AppendProfileRecord(file, "Y");
        ADD_FAILURE() << "a missing file raised nothing";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 53);
    }
    EXPECT_FALSE(QFile::exists(file));
}

// The rewrite takes its header from the file on disk at that moment, not from the header Read
// held, so settings written in between, including non-ASCII bytes, are kept.
TEST_F(ProfileFile, RewriteKeepsABackupAndTheHeaderOnDisk) {
    const QByteArray before = kHeader + kNew + "\r\n" + kOld + "\r\n";
    kvtest::WriteBytes(file, before);
    Read();
    // A setting written while the window held the records is kept.
    const QByteArray newHeader =
        "[Config]\r\nSubFrameWidth=120\r\nNew=\xe9t\xe9\r\n\r\n[System]\r\nLeftSlope=-0.1\r\n[Data]"
        "\r\n";
    kvtest::WriteBytes(file, newHeader + kNew + "\r\n" + kOld + "\r\n");
    const QByteArray onDisk = kvtest::ReadBytes(file);

    std::vector<std::string> list = ToCoreRecords(records);
    // Sorting with false orders the records oldest first, which puts kOld before kNew.
    ASSERT_TRUE(vcurve::SortProfileRecords(list, false).ok);
    const QStringList oldestFirst = FromCoreRecords(list);

    EXPECT_TRUE(RewriteProfileRecords(file, oldestFirst, " frmProfile sub UpdateIniFile"));
    EXPECT_EQ(kvtest::ReadBytes(file), newHeader + kOld + "\r\n" + kNew + "\r\n");
    // The .old backup is a byte-for-byte copy of the file as it stood just before the rewrite.
    EXPECT_EQ(kvtest::ReadBytes(dir.filePath("MySystem.old")), onDisk);
    EXPECT_TRUE(services.popups.isEmpty());

    // Every record deleted: the file ends with its "[Data]" line.
    EXPECT_TRUE(RewriteProfileRecords(file, {}, " frmProfile sub UpdateIniFile"));
    EXPECT_EQ(kvtest::ReadBytes(file), newHeader);
    // The backup name swaps the .ini ending for .old in the same folder.
    EXPECT_EQ(ProfileBackupFileName("/a/X.ini"), "/a/X.old");
}

// The size limit lets the backup copy fit but not the longer new file, so the rewrite must fail
// without touching the original.
TEST_F(ProfileFile, ARewriteFailingPartWayLeavesTheFileAsItWas) {
    const QByteArray before = kHeader + kOld + "\r\n";
    kvtest::WriteBytes(file, before);
    {
        // Room for the backup (a copy of the file), not for the longer new file.
        kvtest::FileSizeLimit full(static_cast<uint64_t>(before.size()));
        EXPECT_FALSE(RewriteProfileRecords(file, {kOld, kNew}, " frmProfile sub UpdateIniFile"));
    }
    EXPECT_EQ(kvtest::ReadBytes(file), before);
    ASSERT_EQ(services.popups.size(), 1);
    EXPECT_EQ(services.popups[0],
              "Error 75: Path/File access error\r\n frmProfile sub UpdateIniFile");
    // The popup and the log hold the same single report.
    EXPECT_EQ(services.log, services.popups);
    // Nothing but the file and its backup is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{"MySystem.ini", "MySystem.old"}));

    QFile::remove(file);
    services.popups.clear();
    // A missing file makes the rewrite fail with one popup, and no file is created.
    EXPECT_FALSE(RewriteProfileRecords(file, {kOld}, " frmProfile sub UpdateIniFile"));
    EXPECT_EQ(services.popups.size(), 1);
    EXPECT_FALSE(QFile::exists(file));
}

// The limit allows only five bytes of the record; the append raises error 75, the file keeps its
// old bytes, and no other file is left behind.
TEST_F(ProfileFile, AnAppendThatFailsPartWayAddsNoPartOfTheRecord) {
    const QByteArray before = kHeader + kOld + "\r\n";
    kvtest::WriteBytes(file, before);
    try {
        // Room for a few bytes of the record only.
        kvtest::FileSizeLimit full(static_cast<uint64_t>(before.size() + 5));
        AppendProfileRecord(file, kNew);
        ADD_FAILURE() << "a failed append raised nothing";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 75);
    }
    EXPECT_EQ(kvtest::ReadBytes(file), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"MySystem.ini"});
}
