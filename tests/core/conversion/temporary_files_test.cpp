// What a killed run leaves beside its outputs goes at the next run; what a live one is writing
// stays, through every step of its temporary file's life.

#include "core/conversion/pending_output.h"
#include "core/tags/safe_replace.h"
#include "core/util/temporary_files.h"

#include "files_below.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

#include <sys/file.h>

using testsupport::entriesOf;
using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::writeFile;

TEST(TemporaryFiles, LeftoversOfADeadRunGoAndEverythingElseStays) {
    ScratchDir dir;
    // What a killed run leaves: an output on its way, the tag step's copy of it, a book's
    // staging folder with a piece in it, and a long name's bare form.
    const QStringList leftovers{".song.mp3.quenby-1a2b3c4",
                                "..song.mp3.quenby-1a2b3c4.quenby-zz0099a", ".quenby-0000000",
                                ".book.quenby-abcdefg"};
    for (const QString& name : leftovers.mid(0, 3))
        ASSERT_TRUE(writeFile(dir.file(name), "part"));
    ASSERT_TRUE(QDir().mkpath(dir.file(".book.quenby-abcdefg/01 - One.mp3.d")));
    ASSERT_TRUE(writeFile(dir.file(".book.quenby-abcdefg/01 - One.mp3"), "piece"));
    // Names that only look alike are the user's.
    const QStringList own{"song.mp3",
                          ".song.mp3.quenby-1a2b3c",
                          "song.mp3.quenby-1a2b3c4",
                          ".song.mp3.quenby-1A2B3C4",
                          ".song.mp3.Quenby-1a2b3c4",
                          ".quenby"};
    for (const QString& name : own)
        ASSERT_TRUE(writeFile(dir.file(name), "mine"));
    // One of a live run: held by its lock.
    const QString live = dir.file(".live.mp3.quenby-9999999");
    ASSERT_TRUE(writeFile(live, "live"));
    QFile held(live);
    ASSERT_TRUE(held.open(QIODevice::ReadWrite));
    ASSERT_EQ(::flock(held.handle(), LOCK_EX), 0);

    EXPECT_EQ(temporaryfiles::removeLeftoversNow(dir.path()), leftovers.size());
    QStringList expected = own;
    expected << ".live.mp3.quenby-9999999";
    expected.sort();
    EXPECT_EQ(entriesOf(dir.path()), expected);

    held.close();
    EXPECT_EQ(temporaryfiles::removeLeftoversNow(dir.path()), 1);
}

// An output written where there are no unnamed files, then tagged under its hidden name (the
// tag step puts a new file in its place), is held at every step while a second run cleans.
TEST(TemporaryFiles, AnOutputOnItsWayIsNeverTakenForALeftover) {
    ScratchDir dir;
    const QString destination = dir.file("out.mp3");
    PendingOutput output(destination, PendingOutput::Temp::Hidden);
    ASSERT_TRUE(output.open());
    ASSERT_EQ(output.file().write("audio"), 5);
    EXPECT_EQ(temporaryfiles::removeLeftoversNow(dir.path()), 0);

    const QString named = output.path();
    ASSERT_FALSE(named.isEmpty());
    EXPECT_EQ(temporaryfiles::removeLeftoversNow(dir.path()), 0);
    for (const QByteArray& tag : {QByteArray("ID3 one"), QByteArray("ID3 two")}) {
        SafeReplacement tagged(named);
        ASSERT_TRUE(tagged.open());
        ASSERT_EQ(tagged.file().write(tag + "audio"), tag.size() + 5);
        // The tag step's own copy is held while it is written.
        EXPECT_EQ(temporaryfiles::removeLeftoversNow(dir.path()), 0);
        ASSERT_TRUE(tagged.commit()) << tagged.errorString().toStdString();
    }
    // Between the tag step and the final move nobody holds the new file open but the lock.
    EXPECT_EQ(temporaryfiles::removeLeftoversNow(dir.path()), 0);
    ASSERT_TRUE(QFile::exists(named));
    ASSERT_TRUE(output.commit()) << output.errorString().toStdString();
    EXPECT_EQ(readFile(destination), "ID3 twoaudio");
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"out.mp3"});
}
