// Saving a file whole: a save that the file system refuses part-way (a full disk, here a
// file-size limit) leaves the old file byte for byte and nothing else beside it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/win/FileSave.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestFiles.h"

namespace {

TEST(SaveWholeFile, ASaveTheDiskRefusesPartWayLeavesTheOldFileAndNoTemporaryFile) {
    struct Case {
        const char* name;
        QByteArray before;  // empty: no file before
        QByteArray after;
        uint64_t room;  // bytes a file may take
        bool saved;
    };
    const QByteArray old(100, 'o');
    const Case cases[] = {
        {"a longer file, past the room", old, QByteArray(300, 'n'), 200, false},
        {"a new file, past the room", {}, QByteArray(300, 'n'), 200, false},
        {"one byte past the room", old, QByteArray(201, 'n'), 200, false},
        {"a large file, past the room", old, QByteArray(1 << 20, 'n'), 65536, false},
        {"a longer file that fits", old, QByteArray(150, 'n'), 200, true},
        {"exactly the room", old, QByteArray(200, 'n'), 200, true},
        {"a shorter file", old, "short", 10, true},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath("MySystem.ini");
        if (!c.before.isEmpty()) kvtest::WriteBytes(file, c.before);
        QString why;
        bool saved = false;
        {
            kvtest::FileSizeLimit full(c.room);
            saved = win::SaveWholeFile(file, c.after, &why);
        }
        EXPECT_EQ(saved, c.saved) << c.name;
        EXPECT_EQ(why.isEmpty(), c.saved) << c.name << ": " << why.toStdString();
        EXPECT_EQ(QFile::exists(file), c.saved || !c.before.isEmpty()) << c.name;
        EXPECT_EQ(kvtest::ReadBytes(file), c.saved ? c.after : c.before) << c.name;
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, QFile::exists(file) ? QStringList{"MySystem.ini"} : QStringList{})
            << c.name;
    }
}

TEST(SaveWholeFile, AReplacedFileKeepsItsPermissionsAndALinkStillLeadsToIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("Notes.txt");
    kvtest::WriteBytes(file, "old");
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0640), 0);
    const QString link = dir.filePath("Link.txt");
    ASSERT_TRUE(QFile::link(file, link));

    ASSERT_TRUE(win::SaveWholeFile(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(kvtest::ReadBytes(file), "new");
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A folder where the file should be is no file to replace.
    QString why;
    EXPECT_FALSE(win::SaveWholeFile(dir.path(), "x", &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

}  // namespace
