#pragma once
// Whole files as bytes, for tests that compare what a procedure wrote byte for byte.

#include <gtest/gtest.h>
#include <QByteArray>
#include <QFile>
#include <QString>

namespace kvtest {

// The file's bytes; empty when it cannot be read.
inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file's content with bytes (fails the test when it cannot).
inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size()) << path.toStdString();
}

}  // namespace kvtest
