#pragma once
// A library folder of its own for each test, with the library switched on (and put back afterwards), and
// the record file written and read the way the program does.
#include "core/Settings.h"
#include "library/DataLayer.h"
#include "library/ScreenLib.h"

#include "support/SpinUntil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class LibraryTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        wasEnabled_ = Settings::shared().libEnabled();
        wasLimit_ = Settings::shared().libLimit();
        Settings::shared().setLibEnabled(true);
        Settings::shared().setLibLimit(10000);
    }
    void TearDown() override {
        Settings::shared().setLibEnabled(wasEnabled_);
        Settings::shared().setLibLimit(wasLimit_);
    }

    QString recordFile() const { return dir.filePath(DataLayer::fileName); }
    // A store over the test's folder with the program's key.
    std::unique_ptr<DataLayer> store() const {
        return std::make_unique<DataLayer>(dir.path(), Settings::shared().libKeyString(),
                                           Settings::shared().libKeySalt());
    }
    // The record file holding exactly these lines (each gets its line feed).
    void writeLines(const QList<QByteArray>& lines) const {
        QFile f(recordFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QByteArray& line : lines)
            f.write(line + '\n');
    }
    QByteArray sealed(const LibraryRecord& record) const {
        auto line = store()->encodeRec(record);
        return line ? line->toUtf8().chopped(1) : QByteArray();
    }
    void writeRecords(const QList<LibraryRecord>& records) const {
        QList<QByteArray> lines;
        for (const LibraryRecord& r : records)
            lines.append(sealed(r));
        writeLines(lines);
    }
    QList<QByteArray> fileLines() const {
        QFile f(recordFile());
        if (!f.open(QIODevice::ReadOnly)) return {};
        QList<QByteArray> lines = f.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    // What the record file holds now, as a fresh load reads it.
    QList<LibraryRecord> fileRecords() const {
        auto s = store();
        s->read();
        return s->records();
    }
    // A library over the folder, loaded.
    std::unique_ptr<ScreenLib> loadedLibrary() {
        auto lib = std::make_unique<ScreenLib>(dir.path(), Settings::shared());
        lib->load();
        EXPECT_TRUE(spinUntil([&] { return lib->loaded(); }, 10000)) << "the library did not load";
        return lib;
    }
    static LibraryRecord rec(const QString& name, qint64 ts, LibraryRecord more = {}) {
        more.insert("filename", name);
        more.insert("ts", QString::number(ts));
        return more;
    }
    static QStringList names(ScreenLib& lib) {
        auto lock = lib.lockRecords();
        QStringList out;
        for (const GrabPtr& g : lib.recordsLocked())
            out.append(g->filename());
        return out;
    }

    QTemporaryDir dir;

private:
    bool wasEnabled_ = false;
    qint64 wasLimit_ = 10000;
};
