// INI files with the classic private-profile rules: reading, in-place writing, and the
// record lines after "[Data]" that no key write may touch.

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "platform/vb/core/VbError.h"
#include "platform/win/PrivateProfile.h"

using win::GetPrivateProfileString;
using win::WritePrivateProfileString;

namespace {

// A System file as the program keeps it: three sections, then the records.
const std::string kSystemFile =
    "[Config]\r\n"
    "Exposure = 2.5\r\n"
    "LeftSlope =  \r\n"
    "Quoted=\"C:\\Data\"\r\n"
    "; a comment=not a key\r\n"
    "\r\n"
    "[User]\r\n"
    "MsgDisplayTime=5\r\n"
    "\r\n"
    "[System]\r\n"
    "LeftSlope=-0.0123\r\n"
    "\r\n"
    "[Data]\r\n"
    "2010/05/12 21:03:55  1200  0.0123  -0.0118  14.2\r\n"
    "2010/05/13 22:10:01  1180  0.0121  -0.0120  15.0\r\n";

class PrivateProfile : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("MySystem.ini").toStdString();
        Write(kSystemFile);
    }
    void Write(const std::string& bytes) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    std::string Content() const {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
    }
    std::string Get(const std::string& section, const std::string& key,
                    const std::string& def = "<default>") const {
        return GetPrivateProfileString(section, key, def, 256, path);
    }
    QTemporaryDir dir;
    std::string path;
};

}  // namespace

TEST_F(PrivateProfile, ReadsFollowTheClassicRules) {
    struct Case {
        const char* section;
        const char* key;
        const char* want;
    };
    const std::vector<Case> cases = {
        {"Config", "Exposure", "2.5"},       // blanks around key and value ignored
        {"config", "EXPOSURE", "2.5"},       // names without regard to case
        {"CONFIG", "exposure", "2.5"},       //
        {"Config", "LeftSlope", ""},         // present with only blanks: empty, not the default
        {"System", "LeftSlope", "-0.0123"},  // the same key in another section
        {"Config", "Quoted", "C:\\Data"},    // one pair of surrounding quotes removed
        {"Config", "; a comment", "<default>"},
        {"Config", "MsgDisplayTime", "<default>"},  // a key of another section
        {"Optics", "Exposure", "<default>"},        // missing section
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(c.section, c.key), c.want) << c.section << "/" << c.key;
    EXPECT_EQ(GetPrivateProfileString("Config", "Exposure", "d", 256, path + ".missing"), "d");
}

TEST_F(PrivateProfile, AValueIsCutToTheBufferLessOne) {
    ASSERT_TRUE(WritePrivateProfileString("Config", "Long", std::string(300, 'v'), path));
    EXPECT_EQ(Get("Config", "Long"), std::string(255, 'v'));
    EXPECT_EQ(GetPrivateProfileString("Config", "Absent", std::string(300, 'd'), 256, path),
              std::string(255, 'd'));
}

TEST_F(PrivateProfile, AnExistingKeyIsReplacedInPlaceAndNothingElseChanges) {
    ASSERT_TRUE(WritePrivateProfileString("config", "EXPOSURE", "3", path));
    std::string want = kSystemFile;
    want.replace(want.find("Exposure = 2.5"), 14, "EXPOSURE=3");
    EXPECT_EQ(Content(), want);
}

TEST_F(PrivateProfile, AMissingKeyGoesAfterTheLastLineOfItsSection) {
    ASSERT_TRUE(WritePrivateProfileString("Config", "TgtStarBin", "2", path));
    std::string want = kSystemFile;
    want.insert(want.find("\r\n[User]"), "TgtStarBin=2\r\n");
    EXPECT_EQ(Content(), want);
    EXPECT_EQ(Get("Config", "TgtStarBin"), "2");
}

TEST_F(PrivateProfile, AMissingSectionGoesBeforeTheRecordsWhichStayByteIdentical) {
    ASSERT_TRUE(WritePrivateProfileString("Focuser", "Backlash", "40", path));
    std::string want = kSystemFile;
    want.insert(want.find("[Data]"), "[Focuser]\r\nBacklash=40\r\n");
    EXPECT_EQ(Content(), want);
    const std::string records = kSystemFile.substr(kSystemFile.find("[Data]"));
    EXPECT_EQ(Content().substr(Content().size() - records.size()), records);
}

TEST_F(PrivateProfile, NothingAfterTheFirstDataLineIsASection) {
    // Record lines that look like a header and a key: writing a missing section's key must
    // not land among them, and reading must not find them.
    const std::string records =
        "[Data]\r\n"
        "[Focuser]\r\n"
        "Backlash=99\r\n"
        "2010/05/13 22:10:01  1180  0.0121  -0.0120  15.0\r\n";
    Write("[Config]\r\nExposure=1\r\n" + records);
    EXPECT_EQ(Get("Focuser", "Backlash"), "<default>");
    ASSERT_TRUE(WritePrivateProfileString("Focuser", "Backlash", "40", path));
    EXPECT_EQ(Content(), "[Config]\r\nExposure=1\r\n[Focuser]\r\nBacklash=40\r\n" + records);
    EXPECT_EQ(Get("Focuser", "Backlash"), "40");
    ASSERT_TRUE(WritePrivateProfileString("Focuser", "Backlash", "41", path));
    EXPECT_EQ(Content(), "[Config]\r\nExposure=1\r\n[Focuser]\r\nBacklash=41\r\n" + records);
}

TEST_F(PrivateProfile, TheRecordsStartAtTheFirstLineThatHoldsData) {
    // A line that holds "[Data]" starts the records for the profile's own reader; what
    // follows it is no setting for these rules either, and a write never lands among it.
    const std::string records =
        "Note=see [Data] below\r\n"
        "Exposure=5\r\n"
        "[Data]\r\n"
        "2010/05/13 22:10:01  1180  0.0121  -0.0120  15.0\r\n";
    Write("[Config]\r\nBinning=2\r\n" + records);
    EXPECT_EQ(Get("Config", "Binning"), "2");
    EXPECT_EQ(Get("Config", "Exposure"), "<default>");
    ASSERT_TRUE(WritePrivateProfileString("Config", "Exposure", "7", path));
    EXPECT_EQ(Content(), "[Config]\r\nBinning=2\r\nExposure=7\r\n" + records);
    ASSERT_TRUE(WritePrivateProfileString("User", "Name", "A", path));
    EXPECT_EQ(Content(), "[Config]\r\nBinning=2\r\nExposure=7\r\n[User]\r\nName=A\r\n" + records);
    EXPECT_EQ(Get("User", "Name"), "A");
}

TEST_F(PrivateProfile, WithoutRecordsANewSectionIsAddedAtTheEnd) {
    Write("[Config]\nExposure=1");  // LF line ends, no final line end
    ASSERT_TRUE(WritePrivateProfileString("User", "FailAttempts", "3", path));
    EXPECT_EQ(Content(), "[Config]\nExposure=1\n[User]\nFailAttempts=3\n");
}

TEST_F(PrivateProfile, AMissingFileIsCreatedButAMissingFolderIsNot) {
    const std::string fresh = dir.filePath("Fresh.ini").toStdString();
    ASSERT_TRUE(WritePrivateProfileString("Config", "Exposure", "2", fresh));
    QFile f(QString::fromStdString(fresh));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), "[Config]\r\nExposure=2\r\n");
    EXPECT_FALSE(WritePrivateProfileString("Config", "Exposure", "2",
                                           dir.filePath("no/such/folder.ini").toStdString()));
    EXPECT_FALSE(QDir(dir.filePath("no")).exists());
}

TEST_F(PrivateProfile, LineBreaksAndKeysThatWouldForgeLinesAreRefused) {
    struct Case {
        std::string section, key, value;
    };
    const std::vector<Case> cases = {
        {"Config", "Exposure", "1\r\n[Data]"},
        {"Config", "Exposure", "1\n2"},
        {"Config", "Exposure",
         std::string("1\0"
                     "2",
                     3)},
        {"Config\r\nX", "Exposure", "1"},
        {"Config", "Exp\nosure", "1"},
        {"Config", "A=B", "1"},
        {"Config", "[Data]", "1"},
        {"Data", "Exposure", "1"},  // the record section takes no keys
        // The profile's reader would start the records at such a line.
        {"Config", "Note", "see [Data] below"},
        {"Config[Data]", "Exposure", "1"},
        {"", "Exposure", "1"},
        {"Config", "", "1"},
    };
    for (const Case& c : cases) {
        try {
            WritePrivateProfileString(c.section, c.key, c.value, path);
            ADD_FAILURE() << "accepted " << c.section << "/" << c.key;
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), vb::kErrInvalidCall);
        }
    }
    EXPECT_EQ(Content(), kSystemFile);
}
