// The registry store: keys and typed values under the roots, kept in a file that every
// change reaches at once; damaged and unwritable files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/LockFile.h"
#include "platform/win/RegistryStore.h"
#include "platform/win/StoreFile.h"
#include "tests/support/FileSizeLimit.h"

using namespace win;

namespace {

class RegistryStore : public ::testing::Test {
  protected:
    void SetUp() override {
        SetStoreProblemReporter([this](const std::string& text) { reports.push_back(text); });
    }
    void TearDown() override {
        RegCloseAllKeys();
        SetStoreProblemReporter(nullptr);
    }
    static QString StorePath() { return PlatformConfigFolder() + "/registry.json"; }

    // Reads a value through a fresh open, as another part of the program would.
    static long Read(HKEY root, const std::string& path, const std::string& name, uint32_t& type,
                     std::string& data, uint32_t size = 1023) {
        HKEY key = 0;
        long rc = RegOpenKeyEx(root, path, KEY_READ, &key);
        if (rc != ERROR_SUCCESS) return rc;
        rc = RegQueryValueEx(key, name, &type, &data, &size);
        RegCloseKey(key);
        return rc;
    }
    std::vector<std::string> reports;
};

}  // namespace

TEST_F(RegistryStore, StringValuesKeepTheirBytesTypeAndNamesWithoutRegardToCase) {
    ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Tolan Veska\\Brindlecourt\\Solve",
                           "ScaleH", "3.0"),
              ERROR_SUCCESS);
    uint32_t type = REG_NONE;
    std::string data;
    ASSERT_EQ(
        Read(HKEY_CURRENT_USER, "software\\TOLAN VESKA\\brindlecourt\\solve", "scaleh", type, data),
        ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data, std::string("3.0\0", 4));  // with the terminating NUL it was written with

    // Writing through another spelling replaces the value; it keeps its first spelling.
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\tolan veska\\BRINDLECOURT\\Solve",
                             KEY_WRITE, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "SCALEH", REG_EXPAND_SZ, "%HOME%"), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(
        Read(HKEY_CURRENT_USER, "Software\\Tolan Veska\\Brindlecourt\\Solve", "ScaleH", type, data),
        ERROR_SUCCESS);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    EXPECT_EQ(data, "%HOME%");  // stored without a NUL, read back whole

    // The same path under another root is another key.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "Software\\Tolan Veska\\Brindlecourt\\Solve", "ScaleH", type,
                   data),
              ERROR_FILE_NOT_FOUND);
    // The file holds the value: every change reached the disk.
    QFile file(StorePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    EXPECT_TRUE(json.contains("\"ScaleH\"")) << json.toStdString();
    EXPECT_TRUE(json.contains("Brindlecourt"));
}

TEST_F(RegistryStore, DefaultValueEmptyValuesAndMissingKeys) {
    ASSERT_EQ(RegSetString(HKEY_CLASSES_ROOT, "MaxIm.CCDCamera\\CLSID", "", "{0A1B}"),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Empty", "Blank", ""), ERROR_SUCCESS);
    uint32_t type = REG_NONE;
    std::string data;
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, "MaxIm.CCDCamera\\CLSID", "", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, std::string("{0A1B}\0", 7));
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Empty", "Blank", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, std::string(1, '\0'));  // only the terminating NUL
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Empty", "Other", type, data),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Missing", "Blank", type, data),
              ERROR_FILE_NOT_FOUND);
    HKEY key = 0;
    EXPECT_EQ(RegOpenKeyEx(0x1234, "Software", KEY_READ, &key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryStore, AValueThatDoesNotFitTheBufferIsReportedWithItsLength) {
    const std::vector<std::pair<size_t, long>> cases = {
        {1022, ERROR_SUCCESS},    // 1022 characters + NUL = 1023 bytes: fits
        {1023, ERROR_MORE_DATA},  // 1024 bytes
    };
    for (const auto& [chars, expected] : cases) {
        ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Long", "V", std::string(chars, 'x')),
                  ERROR_SUCCESS);
        uint32_t type = REG_NONE;
        std::string data;
        HKEY key = 0;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Long", KEY_READ, &key), ERROR_SUCCESS);
        uint32_t size = 1023;
        EXPECT_EQ(RegQueryValueEx(key, "V", &type, &data, &size), expected)
            << chars << " characters";
        EXPECT_EQ(size, chars + 1);
        EXPECT_EQ(data.size(), expected == ERROR_SUCCESS ? chars + 1 : 0u);
        RegCloseKey(key);
    }
}

TEST_F(RegistryStore, AHandleOpenedForReadingRefusesWritesAndADeletedKeyIsGone) {
    ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\A\\B", "V", "1"), ERROR_SUCCESS);
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\A\\B", KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(key, "V", REG_SZ, "2"), ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "software\\a"), ERROR_SUCCESS);
    std::string data;
    uint32_t size = 1023;
    EXPECT_EQ(RegQueryValueEx(key, "V", nullptr, &data, &size), ERROR_KEY_DELETED);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\A", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryStore, AWriteByAnotherProgramIsSeenAtTheNextRead) {
    ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Shared", "V", "mine"), ERROR_SUCCESS);
    // Another process rewrites the file (different size, so the change is noticed).
    QFile file(StorePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"HKEY_CURRENT_USER":{"keys":{"Software":{"keys":{"Shared":{"values":)"
               R"({"V":{"type":1,"text":"theirs","nul":true}}}}}}}})");
    file.close();
    uint32_t type = REG_NONE;
    std::string data;
    ASSERT_EQ(Read(HKEY_CURRENT_USER, "Software\\Shared", "V", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, std::string("theirs\0", 7));
}

TEST_F(RegistryStore, ADamagedFileIsKeptAsideReportedOnceAndTheStoreStartsEmpty) {
    QDir().mkpath(PlatformConfigFolder());
    const QByteArray damaged = "{\"HKEY_CURRENT_USER\": {\"keys\": ";
    QFile file(StorePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();

    uint32_t type = REG_NONE;
    std::string data;
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software", "V", type, data), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software", "V", type, data), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("damaged"), std::string::npos) << reports[0];

    const QStringList aside = QDir(PlatformConfigFolder()).entryList({"registry.json.damaged-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(PlatformConfigFolder() + "/" + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_NE(reports[0].find(aside[0].toStdString()), std::string::npos);

    // The store works again from empty.
    EXPECT_EQ(RegSetString(HKEY_CURRENT_USER, "Software", "V", "1"), ERROR_SUCCESS);
}

TEST_F(RegistryStore, TwoProgramsWritingOneStoreAtOnceLoseNothing) {
    // Two processes each write their own values as fast as they can; every one is kept.
    constexpr int kValues = 40;
    ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Shared", "start", "1"), ERROR_SUCCESS);
    std::vector<pid_t> writers;
    for (const char* who : {"a", "b"}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failed = 0;
            for (int i = 0; i < kValues; ++i)
                failed += RegSetString(HKEY_CURRENT_USER, "Software\\Shared",
                                       std::string(who) + std::to_string(i), "x") != ERROR_SUCCESS;
            _exit(failed == 0 ? 0 : 1);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const char* who : {"a", "b"})
        for (int i = 0; i < kValues; ++i) {
            uint32_t type = REG_NONE;
            std::string data;
            EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Shared",
                           std::string(who) + std::to_string(i), type, data),
                      ERROR_SUCCESS)
                << who << i;
        }
}

TEST_F(RegistryStore, AStoreWhoseLockIsHeldIsNotWrittenAndTheFailureIsReported) {
    ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Held", "V", "before"), ERROR_SUCCESS);
    const QByteArray before = [] {
        QFile f(StorePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QLockFile other(StorePath() + ".lock");
    ASSERT_TRUE(other.tryLock(0));
    const int wait = StoreFile::lockWaitMs;
    StoreFile::lockWaitMs = 0;
    EXPECT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Held", "V", "after"), ERROR_WRITE_FAULT);
    StoreFile::lockWaitMs = wait;
    other.unlock();
    QFile f(StorePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("lock"), std::string::npos) << reports[0];
    // Once the lock is free the write goes through.
    EXPECT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Held", "V", "after"), ERROR_SUCCESS);
}

TEST_F(RegistryStore, ALockFileNoLiveProgramHoldsIsTakenOverWhateverItHolds) {
    // What a program that ended while it held the lock (killed, crashed, a power cut) leaves,
    // against the files of a holder that lives or is making its lock this moment. No wait:
    // a lock that is not taken over at once fails the write.
    struct Case {
        const char* name;
        QByteArray content;
        qint64 ageSeconds;  // negative: made in the future (a clock set back since)
        bool held;          // a live process holds its system lock
        bool takenOver;
    };
    // What a lock of this very process says: to the lock's own check, one whose holder runs.
    const QByteArray running = [] {
        QTemporaryDir dir;
        QLockFile lock(dir.filePath("own.lock"));
        QFile file(dir.filePath("own.lock"));
        return lock.tryLock(0) && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(running.isEmpty());
    const Case cases[] = {
        {"empty", "", 3600, false, true},
        {"unreadable", QByteArray("\0\xff\xfe garbage", 12), 3600, false, true},
        {"naming a process that runs (its pid reused)", running, 3600, false, true},
        {"just written, and its holder ended at once", running, 0, false, true},
        {"from the future", "", -3600, false, true},
        {"empty, just made: its maker locks it next", "", 0, false, false},
        {"empty, held by a live process", "", 3600, true, false},
    };
    const auto restore = qScopeGuard([wait = StoreFile::lockWaitMs] {
        StoreFile::lockWaitMs = wait;
        QFile::remove(StorePath() + ".lock");
    });
    StoreFile::lockWaitMs = 0;
    const QString lockPath = StorePath() + ".lock";
    for (const Case& c : cases) {
        ASSERT_TRUE(QDir().mkpath(PlatformConfigFolder()));
        {
            QFile lock(lockPath);
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate)) << c.name;
            lock.write(c.content);
        }
        const QByteArray name = QFile::encodeName(lockPath);
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << c.name;
        if (c.held) {
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << c.name;
        }
        const timespec made = {std::time(nullptr) - c.ageSeconds, 0};
        const timespec times[2] = {made, made};
        ASSERT_EQ(::futimens(fd, times), 0) << c.name;

        reports.clear();
        const long rc = RegSetString(HKEY_CURRENT_USER, "Software\\Lock", "V", c.name);
        EXPECT_EQ(rc, c.takenOver ? ERROR_SUCCESS : ERROR_WRITE_FAULT) << c.name;
        EXPECT_EQ(QFile::exists(lockPath), !c.takenOver) << c.name;
        EXPECT_EQ(reports.empty(), c.takenOver) << c.name;
        ::close(fd);
        QFile::remove(lockPath);
        // The write the lock held up goes through once it is free.
        ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Lock", "V", c.name), ERROR_SUCCESS);
        uint32_t type = REG_NONE;
        std::string data;
        ASSERT_EQ(Read(HKEY_CURRENT_USER, "Software\\Lock", "V", type, data), ERROR_SUCCESS);
        EXPECT_EQ(data, std::string(c.name) + '\0') << c.name;
    }
}

TEST_F(RegistryStore, ALockBeingLetGoCannotBeTakenFromItsHolder) {
    // A holder takes and lets go of the lock again and again while a waiter looks as fast as it
    // can: the waiter must never find the path naming a written lock file that nobody holds,
    // which it would take over (and which its holder, on its way out, would then remove).
    ASSERT_TRUE(QDir().mkpath(PlatformConfigFolder()));
    const QString path = StorePath() + ".lock";
    const QByteArray name = QFile::encodeName(path);
    std::atomic<bool> done{false};
    int unheld = 0;
    std::thread waiter([&] {
        while (!done) {
            const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat had {
            }, now{};
            if (::fstat(fd, &had) == 0 && had.st_size > 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                ::lstat(name.constData(), &now) == 0 && now.st_ino == had.st_ino)
                ++unheld;
            ::close(fd);
        }
    });
    // Each round's wait is bounded: the waiter holds a lock only for a moment.
    bool allTaken = true;
    for (int round = 0; round < 2000 && allTaken; ++round) {
        HeldLockFile lock(path);
        QElapsedTimer waited;
        waited.start();
        HeldLockFile::Outcome got = lock.TryLock();
        while (got == HeldLockFile::Outcome::Held && waited.elapsed() < 5000) {
            std::this_thread::yield();
            got = lock.TryLock();
        }
        allTaken = got == HeldLockFile::Outcome::Taken;
    }
    done = true;
    waiter.join();
    EXPECT_TRUE(allTaken);
    EXPECT_EQ(unheld, 0);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(RegistryStore, AfterALockWaitHasFailedTheNextWritesWaitOnlyAMoment) {
    // A program that hangs while it holds the lock: each write of a start would wait the whole
    // time for it.
    QLockFile hung(StorePath() + ".lock");
    ASSERT_TRUE(QDir().mkpath(PlatformConfigFolder()));
    ASSERT_TRUE(hung.tryLock(0));
    const auto restore =
        qScopeGuard([wait = StoreFile::lockWaitMs, after = StoreFile::lockWaitAfterFailureMs] {
            StoreFile::lockWaitMs = wait;
            StoreFile::lockWaitAfterFailureMs = after;
        });
    StoreFile::lockWaitMs = 0;
    StoreFile::lockWaitAfterFailureMs = 0;
    EXPECT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Hung", "V", "1"), ERROR_WRITE_FAULT);
    StoreFile::lockWaitMs = 5000;
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Hung", "V", "2"), ERROR_WRITE_FAULT);
    EXPECT_LT(took.elapsed(), 1000);
    hung.unlock();
    EXPECT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Hung", "V", "3"), ERROR_SUCCESS);
    ASSERT_EQ(reports.size(), 1u);
}

TEST_F(RegistryStore, AStoreThatCannotBeWrittenFailsTheWriteAndIsReportedOnce) {
    // The configuration folder lies below a plain file: nothing can be created there.
    const QString blocker = PlatformConfigFolder() + "-blocker";
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    setenv("XDG_CONFIG_HOME", (blocker + "/config").toLocal8Bit().constData(), 1);
    HKEY key = 0;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\X", KEY_WRITE, &key), ERROR_WRITE_FAULT);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Y", "V", "1"), ERROR_WRITE_FAULT);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Could not write"), std::string::npos) << reports[0];
}

TEST_F(RegistryStore, AWriteTheDiskRefusesLeavesTheStoreWholeAndNothingIsSetAside) {
    ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Full", "Kept", "before"), ERROR_SUCCESS);
    QFile file(StorePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    {
        // The disk is full: the store cannot grow.
        kvtest::FileSizeLimit full(static_cast<uint64_t>(before.size()));
        EXPECT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Full", "Added", "a longer value"),
                  ERROR_WRITE_FAULT);
        EXPECT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Full", "Added", "again"),
                  ERROR_WRITE_FAULT);
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Could not write"), std::string::npos) << reports[0];
    // The store reads as it was, and nothing was taken for damaged.
    uint32_t type = REG_NONE;
    std::string data;
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Full", "Kept", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, std::string("before\0", 7));
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Full", "Added", type, data), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(QDir(PlatformConfigFolder()).entryList({"registry.json.*"}, QDir::Files),
              QStringList{});
    EXPECT_EQ(reports.size(), 1u);
    // With room again the write goes through.
    EXPECT_EQ(RegSetString(HKEY_CURRENT_USER, "Software\\Full", "Added", "again"), ERROR_SUCCESS);
}

TEST(ExpandEnvironmentStrings, ReplacesSetVariablesAndKeepsEverythingElse) {
    setenv("KV_DATA", "/data", 1);
    unsetenv("KV_UNSET");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"%KV_DATA%\\Images", "/data\\Images"},
        {"a%KV_DATA%b%KV_DATA%", "a/datab/data"},
        {"%KV_UNSET%\\x", "%KV_UNSET%\\x"},
        {"100% of %KV_DATA%", "100% of /data"},  // the lone "%" is no variable
        {"50%", "50%"},
        {"%%", "%%"},
        {"", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(ExpandEnvironmentStrings(in), want) << in;
}
