// iniGetData / iniPutData on a System file, their error reports, and PadString.

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "common/modFile_IO.h"
#include "common/modUtility.h"
#include "tests/support/FakeServices.h"

namespace {

// Each test gets a fresh CRLF settings file in its own temporary folder, so a write in one test
// cannot be seen by another.
class SystemFileAccess : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath("MySystem.ini");
        // LeftSlope has only blanks after '=', so it counts as empty. The [Data] section holds
        // lines without keys.
        ASSERT_TRUE(WriteTextFile(
            file,
            "[Config]\r\nExposure=2.5\r\nLeftSlope =  \r\n\r\n[User]\r\nMsgDisplayTime=5\r\n"
            "\r\n[Data]\r\nrecord one\r\nrecord two\r\n"));
    }
    QTemporaryDir dir;
    QString file;
    kvtest::FakeServices services;
};

}  // namespace

// Section and key names match regardless of case. An empty value, a missing key or section, or a
// missing file all give the default. A 300-character value reads back as its first 255 characters.
TEST_F(SystemFileAccess, AnAbsentOrEmptyValueGivesTheDefault) {
    EXPECT_EQ(iniGetData("config", "EXPOSURE", "1", file), "2.5");
    EXPECT_EQ(iniGetData("Config", "LeftSlope", "-0.01", file), "-0.01");  // blanks only after "="
    EXPECT_EQ(iniGetData("Config", "Missing", "3", file), "3");
    EXPECT_EQ(iniGetData("Optics", "Exposure", "3", file), "3");
    EXPECT_EQ(iniGetData("Config", "Exposure", "3", dir.filePath("None.ini")), "3");
    iniPutData("Config", "Notes", QString(300, 'n'), file);
    EXPECT_EQ(iniGetData("Config", "Notes", "", file), QString(255, 'n'));
}

TEST_F(SystemFileAccess, AWriteIsTrimmedAndOnDiskForTheNextReader) {
    // Section, key and value are trimmed. A new key goes at the end of its section, before the
    // blank line; an existing key is rewritten in place. The untouched "LeftSlope =  " line keeps
    // its blanks.
    iniPutData(" Config ", " TgtStarBin ", " 2 ", file);
    iniPutData("Config", "Exposure", " 5 ", file);
    EXPECT_EQ(ReadTextFile(file),
              "[Config]\r\nExposure=5\r\nLeftSlope =  "
              "\r\nTgtStarBin=2\r\n\r\n[User]\r\nMsgDisplayTime=5\r\n"
              "\r\n[Data]\r\nrecord one\r\nrecord two\r\n");
    EXPECT_TRUE(services.popups.isEmpty());
    EXPECT_TRUE(services.log.isEmpty());
}

TEST_F(SystemFileAccess, AValueWithALineBreakIsRefusedAndReported) {
    const QString before = ReadTextFile(file);
    // The whole value is refused, so the file stays byte for byte the same. It gives one 5-second
    // popup carrying strErrorMessage and no log line.
    iniPutData("Config", "Exposure", "1\r\n[Data]\r\nforged record", file);
    EXPECT_EQ(ReadTextFile(file), before);
    ASSERT_EQ(services.popups.size(), 1);
    EXPECT_EQ(services.popupSeconds[0], 5);
    EXPECT_EQ(services.popups[0], strErrorMessage);
    EXPECT_TRUE(strErrorMessage.startsWith(
        "CommonModule - iniPutData\r\n: Error Number 5: Invalid procedure call"))
        << strErrorMessage.toStdString();
    EXPECT_TRUE(strErrorMessage.endsWith(" - Unknown Error"));
    EXPECT_TRUE(services.log.isEmpty());  // settings-file errors are shown, not logged
}

TEST_F(SystemFileAccess, EachFailedSaveIsLoggedAndShownOncePerAttempt) {
    // A file the file system refuses: every attempt to save tells the user, the second as
    // well as the first. A save of many keys is one attempt and tells once.
    const QString nowhere = dir.filePath("missing/MySystem.ini");
    const QString text = "Could not write to file " + nowhere;
    iniPutData("Config", "Exposure", "1", nowhere);
    iniPutData("Config", "Exposure", "2", nowhere);
    EXPECT_EQ(services.log, (QStringList{text, text}));
    EXPECT_EQ(services.popups, (QStringList{text, text}));
    services.log.clear(), services.popups.clear();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // While an IniWriteAttempt is alive, the three failed writes inside it give a single
        // report. Two attempts therefore give two reports.
        IniWriteAttempt save;
        for (const char* key : {"Exposure", "Bin", "Delay"})
            iniPutData("Config", key, "1", nowhere);
    }
    EXPECT_EQ(services.log, (QStringList{text, text}));
    EXPECT_EQ(services.popups, (QStringList{text, text}));
}

// PadString adds blanks on the right up to width. Text at or past the width, or a negative width,
// comes back unchanged.
TEST(PadString, FillsWithBlanksAndNeverCuts) {
    const std::vector<std::tuple<QString, int, QString>> cases = {
        {"abc", 6, "abc   "}, {"abcdefgh", 6, "abcdefgh"}, {"abcdef", 6, "abcdef"}, {"", 2, "  "},
        {"x", -1, "x"},
    };
    for (const auto& [text, width, want] : cases)
        EXPECT_EQ(PadString(text, width), want) << text.toStdString();
}
