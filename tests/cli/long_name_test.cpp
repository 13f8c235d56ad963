// Every name the file system takes for an output converts, in every way of writing it: the
// temporary files beside the output have names that fit whatever the output's name is, and none
// of them is left behind.

#include "cli_run.h"
#include "qt_printers.h"
#include "scoped_env.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using clitest::cli;
using clitest::makeBook;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

namespace {

// Everything in a folder but the record of what was written there.
QStringList entriesIn(const QString& folder) {
    QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    entries.removeAll(QStringLiteral(".quenby-library.json"));
    return entries;
}

} // namespace

TEST(CliLongNames, AnOutputNameOfTheLongestLengthConvertsInEveryWayAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    ASSERT_TRUE(QDir().mkdir(dir.file("in")));
    // Long enough for two segments of 15 seconds.
    const QString book = makeBook(dir.file("book.m4b"), 30, "aac");

    // Stems of 251 bytes: with ".mp3" or ".wav" the output's name has the 255 bytes a name may
    // have.
    const QString stems[] = {QString(251, u'a'), QString(125, QChar(0xE9)) + u'x'};
    const struct {
        QStringList options;
        const char* extension; // nullptr: the book is split into a folder of the stem's name
    } ways[] = {
        {{"--format", "wav"}, ".wav"},   {{}, ".mp3"},
        {{"--segments", "2"}, ".mp3"},   {{"--chapters"}, ".mp3"},
        {{"--split-chapters"}, nullptr}, {{"--split-chapters", "--format", "wav"}, nullptr},
    };
    int n = 0;
    for (const QString& stem : stems) {
        ASSERT_EQ(QFile::encodeName(stem).size(), 251);
        const QString input = dir.file("in/" + stem + ".m4b");
        ASSERT_TRUE(QFile::copy(book, input));
        for (const auto& way : ways) {
            const std::string what = way.options.join(' ').toStdString() + " " +
                                     QFile::encodeName(stem).left(4).toHex().toStdString();
            const QString out = dir.file(QStringLiteral("out%1").arg(n++));
            ASSERT_TRUE(QDir().mkdir(out));
            const auto r =
                cli(QStringList{"--quiet", "--output-dir", out} + way.options + QStringList{input});
            EXPECT_EQ(r.exitCode, 0) << what << r.err.constData();
            const QString name = way.extension ? stem + way.extension : stem;
            EXPECT_EQ(entriesIn(out), QStringList{name}) << what;
            if (way.extension) {
                EXPECT_GT(QFileInfo(out + '/' + name).size(), 10000) << what;
            } else {
                const QStringList pieces = entriesIn(out + '/' + name);
                EXPECT_EQ(pieces.size(), 3) << what; // one a chapter
                for (const QString& piece : pieces)
                    EXPECT_FALSE(piece.startsWith(u'.')) << what;
            }
        }
    }
}
