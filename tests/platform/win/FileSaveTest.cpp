// Saving a file whole: a save that the file system refuses part-way (a full disk, here a
// file-size limit) leaves the old file byte for byte and nothing else beside it; what a save
// that its program did not finish left is removed, and a live save's file never is.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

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

// A folder with what saves left beside MySystem.ini: temporaries whose writers are gone
// (their programs ended during the save), those a live writer holds (locked, as a saving
// program holds its own), another file's, and a user's files whose names only look like
// temporaries (dated copies among them), which no save or sweep may take.
class SaveTemporaries : public ::testing::Test {
  protected:
    struct Entry {
        QString name;
        bool live;            // a writer holds it
        bool removedBySave;   // by the next save of MySystem.ini
        bool removedAtStart;  // by the sweep of the folder at a program's start
    };
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        kvtest::WriteBytes(dir.filePath("MySystem.ini"), "old");
        // No pid reaches 2^31 - 1: a writer in another container, or one long gone. This
        // process's own pid and 1 always run: a pid reused since the writer ended.
        const QString gone = "2147483647", own = QString::number(getpid()), reused = "1";
        const QString end = ".unfinished-save";
        entries = {
            {"MySystem.ini.saving-" + gone + "-1-0" + end, false, true, true},
            {"MySystem.ini.saving-" + own + "-7-0" + end, false, true, true},
            {"MySystem.ini.saving-" + reused + "-3-2" + end, false, true, true},
            {"MySystem.ini.saving-" + gone + "-2-0" + end, true, false, false},
            {"MySystem.ini.saving-" + own + "-9-1" + end, true, false, false},
            {"Other.ini.saving-" + gone + "-1-0" + end, false, false, true},
            {"MySystem.ini.old.saving-" + gone + "-1-0" + end, false, false, true},
            {"MySystem.ini.saving-2025-01-15", false, false, false},
            {"notes.saving-2024-01-15", false, false, false},
            {"MySystem.ini.saving-" + gone + "-1-0", false, false, false},
            {"MySystem.ini.saving-2025-01-15" + end, false, false, false},
            {"MySystem.ini.saving-notes" + end, false, false, false},
            {"MySystem.ini.saving-1-2" + end, false, false, false},
            {"MySystem.ini.saving-1-2-3" + end + ".bak", false, false, false},
            {".saving-1-2-3" + end, false, false, false},
        };
        for (const Entry& e : entries) {
            const QString path = dir.filePath(e.name);
            kvtest::WriteBytes(path, "half a save");
            if (!e.live) continue;
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            held.push_back(fd);
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        }
    }
    void TearDown() override {
        for (const int fd : held) ::close(fd);
    }
    QStringList Left() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QStringList Kept(bool Entry::*removed) const {
        QStringList kept{"MySystem.ini"};
        for (const Entry& e : entries)
            if (!(e.*removed)) kept << e.name;
        std::sort(kept.begin(), kept.end());
        return kept;
    }

    QTemporaryDir dir;
    std::vector<Entry> entries;
    std::vector<int> held;
};

TEST_F(SaveTemporaries, ASaveRemovesItsFilesStaleTemporariesAndKeepsALiveWritersAndOthers) {
    ASSERT_TRUE(win::SaveWholeFile(dir.filePath("MySystem.ini"), "new"));
    EXPECT_EQ(kvtest::ReadBytes(dir.filePath("MySystem.ini")), "new");
    EXPECT_EQ(Left(), Kept(&Entry::removedBySave));
}

TEST_F(SaveTemporaries, TheSweepAtAProgramsStartRemovesEveryStaleTemporaryOfTheFolder) {
    win::RemoveStaleSaveTemporaries(dir.path());
    EXPECT_EQ(Left(), Kept(&Entry::removedAtStart));
    EXPECT_EQ(kvtest::ReadBytes(dir.filePath("MySystem.ini")), "old");
}

TEST_F(SaveTemporaries, SavesGoOnWhileAnotherProgramSweepsTheirFolder) {
    // Every save's temporary lies in the folder while it is written; a sweep that took it for
    // stale would make its rename fail.
    const QString file = dir.filePath("Large.ini");
    std::atomic<bool> saving{true};
    std::thread sweeper([&] {
        while (saving) win::RemoveStaleSaveTemporaries(dir.path());
    });
    int saved = 0;
    for (int i = 0; i < 20; ++i) {
        QString why;
        if (win::SaveWholeFile(file, QByteArray(4 << 20, char('a' + i)), &why))
            ++saved;
        else
            ADD_FAILURE() << "save " << i << ": " << why.toStdString();
    }
    saving = false;
    sweeper.join();
    EXPECT_EQ(saved, 20);
    EXPECT_EQ(kvtest::ReadBytes(file), QByteArray(4 << 20, 't'));
}

}  // namespace
