// The final step of every writer: an output reaches its destination only when it is complete.

#include "core/conversion/pending_output.h"
#include "core/conversion/wav_writer.h"

#include "conversion/test_run.h"
#include "files_below.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using testsupport::entriesOf;
using testsupport::fixture;
using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {

// Uses lstat, so a link would report its own mode and not its target's. The mask drops the file
// type bits: 0100640 comes back as 0640. The struct starts zeroed, so a failed lstat is recorded
// and gives 0.
mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

void setMode(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

bool append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

using Temp = PendingOutput::Temp;

struct TempCase {
    Temp temp;
    const char* name;
};
// Both kinds must meet the same expectations. The unnamed one is checked strictly below, which
// needs a scratch folder on a file system that offers unnamed files.
constexpr TempCase kTemps[] = {{Temp::UnnamedWherePossible, "unnamed"}, {Temp::Hidden, "hidden"}};

// What the folder holds while the new file is written: the earlier file, and for a hidden
// temporary file that one (unnamed files are not in any folder).
void expectOnlyEarlierAndTemp(const QString& folder, Temp temp) {
    // A name with a leading dot sorts before out.bin, and the indexes below rely on that order.
    const QStringList names = entriesOf(folder);
    if (temp == Temp::UnnamedWherePossible) {
        EXPECT_EQ(names, QStringList{"out.bin"}) << "an unnamed file has no name";
        return;
    }
    ASSERT_EQ(names.size(), 2) << names.join(' ').toStdString();
    EXPECT_TRUE(names[0].startsWith(".out.bin.quenby-")) << names[0].toStdString();
    EXPECT_EQ(names[1], "out.bin");
}

} // namespace

// Looks at the folder twice: after the write but before commit(), when the destination must still
// read as earlier, and after it, when the new bytes stand under the name and no temporary name is
// left.
TEST(PendingOutput, TheEarlierFileKeepsItsBytesUntilTheNewOneIsCommitted) {
    for (const TempCase& c : kTemps) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const QString out = dir.file("out.bin");
        ASSERT_TRUE(writeFile(out, "earlier"));
        PendingOutput output(out, c.temp);
        ASSERT_TRUE(output.open()) << output.errorString().toStdString();
        ASSERT_EQ(output.file().write("new bytes"), 9);
        EXPECT_EQ(readFile(out), "earlier");
        expectOnlyEarlierAndTemp(dir.path(), c.temp);
        ASSERT_TRUE(output.commit()) << output.errorString().toStdString();
        EXPECT_EQ(readFile(out), "new bytes");
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"out.bin"});
    }
}

// All three endings run against the same folder and the same earlier file, so anything one of them
// left would still be in the listing at the end. finish() hands back the result it is given and,
// for these two, reports no error of its own.
TEST(PendingOutput, AFailureOrAStopLeavesTheEarlierFileAndNoTemporaryFile) {
    for (const TempCase& c : kTemps) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const QString out = dir.file("out.bin");
        ASSERT_TRUE(writeFile(out, "earlier"));
        TestRun run;
        for (const WriteResult result : {WriteResult::Failed, WriteResult::Stopped}) {
            PendingOutput output(out, c.temp);
            ASSERT_TRUE(output.open());
            ASSERT_EQ(output.file().write("part"), 4);
            EXPECT_EQ(output.finish(run, result), result);
        }
        {
            // Dropped without a word, as a writer that returns early drops it.
            PendingOutput output(out, c.temp);
            ASSERT_TRUE(output.open());
            // Asking for path() gives an unnamed file a name in the folder too, so in both kinds
            // the destructor has a visible file to remove.
            ASSERT_FALSE(output.path().isEmpty());
        }
        EXPECT_EQ(readFile(out), "earlier");
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"out.bin"});
        EXPECT_TRUE(run.errors.isEmpty());
    }
}

// With no earlier file to protect, a stop puts the four bytes under the real name. The output
// object is still alive when the folder is read, so finish() does this and not the destructor; the
// result stays Stopped although a file was delivered.
TEST(PendingOutput, AStopWithoutAnEarlierFileKeepsThePartWritten) {
    for (const TempCase& c : kTemps) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const QString out = dir.file("out.bin");
        TestRun run;
        PendingOutput output(out, c.temp);
        ASSERT_TRUE(output.open());
        ASSERT_EQ(output.file().write("part"), 4);
        EXPECT_EQ(output.finish(run, WriteResult::Stopped), WriteResult::Stopped);
        EXPECT_EQ(readFile(out), "part");
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"out.bin"});
    }
}

// The tag writers work on files by name, and may replace the file under that name.
TEST(PendingOutput, ToolsWorkOnAHiddenNameWhoseWorkIsCommitted) {
    for (const TempCase& c : kTemps) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const QString out = dir.file("out.bin");
        ASSERT_TRUE(writeFile(out, "earlier"));
        PendingOutput output(out, c.temp);
        ASSERT_TRUE(output.open());
        // These bytes must go in before path() is called, since that call closes the file.
        ASSERT_EQ(output.file().write("audio"), 5);
        const QString path = output.path();
        ASSERT_FALSE(path.isEmpty()) << output.errorString().toStdString();
        // The hidden name lies in the destination's own folder, so moving the file to its place
        // can be a plain rename within one file system.
        EXPECT_EQ(QFileInfo(path).absolutePath(), dir.path());
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(".out.bin.quenby-"));
        EXPECT_FALSE(output.isOpen());
        // Replaced under its name, as a tag rewrite does.
        ASSERT_TRUE(writeFile(path + ".new", "tag+audio"));
        // From here on the hidden name belongs to a different file from the one output opened.
        // Only a commit that goes by the name delivers the tagged bytes; one that held to the
        // first file would deliver just audio.
        ASSERT_EQ(::rename(QFile::encodeName(path + ".new").constData(),
                           QFile::encodeName(path).constData()),
                  0);
        ASSERT_TRUE(append(path, "+v1"));
        EXPECT_EQ(readFile(out), "earlier");
        ASSERT_TRUE(output.commit()) << output.errorString().toStdString();
        EXPECT_EQ(readFile(out), "tag+audio+v1");
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"out.bin"});
    }
}

TEST(PendingOutput, TheNewFileGetsTheEarlierFilesPermissions) {
    ScratchDir dir;
    // Without an earlier file: what any new file gets there.
    const QString plain = dir.file("plain.bin");
    // Serves as the yardstick for a new file's mode, which depends on the umask of whoever runs
    // the test and so cannot be a constant.
    ASSERT_TRUE(writeFile(plain, "x"));
    const QString fresh = dir.file("fresh.bin");
    PendingOutput first(fresh);
    ASSERT_TRUE(first.open() && first.commit());
    EXPECT_EQ(modeOf(fresh), modeOf(plain));

    // Under the common umask of 022 a new file gets 0644, which is none of these, so a match has
    // to come from the earlier file. 0444 adds a destination that may not be written to: it is
    // still replaced, because a rename asks for write permission on the folder, not on the file.
    for (const mode_t mode : {mode_t(0640), mode_t(0604), mode_t(0444)}) {
        for (const TempCase& c : kTemps) {
            // The mode is printed in decimal: 0640 shows as 416, 0604 as 388 and 0444 as 292.
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(mode));
            const QString out = dir.file("out.bin");
            QFile::remove(out);
            ASSERT_TRUE(writeFile(out, "earlier"));
            // Set only after the content is written, because 0444 would refuse an ordinary user's
            // write.
            setMode(out, mode);
            PendingOutput output(out, c.temp);
            ASSERT_TRUE(output.open());
            ASSERT_EQ(output.file().write("new"), 3);
            ASSERT_TRUE(output.commit()) << output.errorString().toStdString();
            EXPECT_EQ(readFile(out), "new");
            EXPECT_EQ(modeOf(out), mode);
            setMode(out, 0644);
        }
    }
}

// The link is replaced as a file: following it could overwrite a file the user keeps elsewhere.
TEST(PendingOutput, ALinkAtTheDestinationGivesWayAndItsTargetIsNotWritten) {
    for (const TempCase& c : kTemps) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const QString target = dir.file("target.bin");
        ASSERT_TRUE(writeFile(target, "somebody's file"));
        // Narrower than a new file's usual mode, so the check at the end notices a commit that
        // changed permissions through the link.
        setMode(target, 0600);
        const QString out = dir.file("out.bin");
        ASSERT_TRUE(QFile::link(target, out));
        PendingOutput output(out, c.temp);
        ASSERT_TRUE(output.open());
        ASSERT_EQ(output.file().write("new"), 3);
        ASSERT_TRUE(output.commit());
        EXPECT_FALSE(QFileInfo(out).isSymLink());
        EXPECT_EQ(readFile(out), "new");
        EXPECT_EQ(readFile(target), "somebody's file");
        EXPECT_EQ(modeOf(target), 0600u);
    }
}

TEST(PendingOutput, AFolderAtTheDestinationIsNeverReplaced) {
    ScratchDir dir;
    const QString out = dir.file("out.bin");
    ASSERT_TRUE(QDir().mkdir(out));
    ASSERT_TRUE(writeFile(out + "/inside", "kept"));
    PendingOutput output(out);
    // The refusal comes from open(), before a writer has produced anything, and brings a reason in
    // errorString().
    EXPECT_FALSE(output.open());
    EXPECT_FALSE(output.errorString().isEmpty());
    EXPECT_EQ(readFile(out + "/inside"), "kept");
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"out.bin"});
}

// The real writer: while it writes, the destination holds the earlier file, and nothing else is
// to be seen in the folder.
TEST(PendingOutput, TheWavWriterReplacesAnEarlierFileOnlyAtTheEnd) {
    ScratchDir dir;
    const QString out = dir.file("out.wav");
    ASSERT_TRUE(writeFile(out, "earlier"));
    TestRun run;
    int looked = 0;
    run.onEvents = [&] {
        ++looked;
        EXPECT_EQ(readFile(out), "earlier");
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"out.wav"});
    };
    ASSERT_EQ(ConvertToWav(run, fixture("aac_stereo_44100.m4a"), out), WriteResult::Done);
    // Guards against a callback that never ran, which would let the checks inside it pass unseen.
    // The source gives 441000 samples of 4 bytes, or about 172 blocks of 10240 bytes.
    EXPECT_GT(looked, 10);
    EXPECT_TRUE(readFile(out).startsWith("RIFF"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"out.wav"});
}

// With nothing at the destination, the pieces are staged in one hidden folder beside it, and
// commit() makes them appear as book. Until then a reader finds no folder at all, not a
// half-filled one.
TEST(PendingFolder, ANewFolderAppearsWithTheWholeSetAtOnce) {
    ScratchDir dir;
    const QString folder = dir.file("book");
    PendingFolder pending(folder);
    ASSERT_TRUE(pending.open()) << pending.errorString().toStdString();
    ASSERT_TRUE(writeFile(pending.stagedPath("01.wav"), "one"));
    ASSERT_TRUE(writeFile(pending.stagedPath("02.wav"), "two"));
    EXPECT_FALSE(QFileInfo::exists(folder));
    const QStringList staged = entriesOf(dir.path());
    ASSERT_EQ(staged.size(), 1);
    EXPECT_TRUE(staged[0].startsWith(".book.quenby-")) << staged[0].toStdString();
    ASSERT_TRUE(pending.commit()) << pending.errorString().toStdString();
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"book"});
    EXPECT_EQ(entriesOf(folder), (QStringList{"01.wav", "02.wav"}));
    EXPECT_EQ(readFile(folder + "/02.wav"), "two");
    // Made with the mode of any new folder there.
    ASSERT_TRUE(QDir().mkdir(dir.file("plain")));
    EXPECT_EQ(modeOf(folder), modeOf(dir.file("plain")));
}

// An existing folder is merged into, not replaced: 01.wav gives way to the new piece but keeps the
// mode 0640, 02.wav is added and notes.txt stays. The staging place is inside the folder this
// time, and the exact listing after commit() shows that it is gone.
TEST(PendingFolder, AnEarlierFolderGetsTheNewPiecesOnlyWhenTheSetIsComplete) {
    ScratchDir dir;
    const QString folder = dir.file("book");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(writeFile(folder + "/01.wav", "earlier one"));
    setMode(folder + "/01.wav", 0640);
    ASSERT_TRUE(writeFile(folder + "/notes.txt", "the user's own"));

    PendingFolder pending(folder);
    ASSERT_TRUE(pending.open());
    ASSERT_TRUE(writeFile(pending.stagedPath("01.wav"), "one"));
    ASSERT_TRUE(writeFile(pending.stagedPath("02.wav"), "two"));
    EXPECT_EQ(readFile(folder + "/01.wav"), "earlier one");
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"book"}) << "the pieces wait inside";
    ASSERT_TRUE(pending.commit()) << pending.errorString().toStdString();
    EXPECT_EQ(entriesOf(folder), (QStringList{"01.wav", "02.wav", "notes.txt"}));
    EXPECT_EQ(readFile(folder + "/01.wav"), "one");
    EXPECT_EQ(modeOf(folder + "/01.wav"), 0640u);
    EXPECT_EQ(readFile(folder + "/notes.txt"), "the user's own");
}

// With an earlier folder, Stopped is treated like Failed: the staged piece is dropped, so old and
// new pieces never mix. The listings are taken while pending still exists, so finish() has done
// the clearing itself.
TEST(PendingFolder, AFailureOrAStopLeavesAnEarlierFolderAsItWas) {
    for (const WriteResult result : {WriteResult::Failed, WriteResult::Stopped}) {
        SCOPED_TRACE(int(result));
        ScratchDir dir;
        const QString folder = dir.file("book");
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_TRUE(writeFile(folder + "/01.wav", "earlier one"));
        TestRun run;
        PendingFolder pending(folder);
        ASSERT_TRUE(pending.open());
        ASSERT_TRUE(writeFile(pending.stagedPath("01.wav"), "part"));
        EXPECT_EQ(pending.finish(run, result), result);
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"book"});
        EXPECT_EQ(entriesOf(folder), QStringList{"01.wav"});
        EXPECT_EQ(readFile(folder + "/01.wav"), "earlier one");
    }
}

// Without an earlier folder the two results part: Stopped delivers book with the piece written so
// far, Failed leaves the scratch folder empty.
TEST(PendingFolder, AStopWithoutAnEarlierFolderKeepsThePiecesWrittenAndAFailureLeavesNothing) {
    for (const WriteResult result : {WriteResult::Failed, WriteResult::Stopped}) {
        SCOPED_TRACE(int(result));
        ScratchDir dir;
        const QString folder = dir.file("book");
        TestRun run;
        {
            // The inner scope runs the destructor before the folder is listed, so a delivered
            // folder must survive that as well.
            PendingFolder pending(folder);
            ASSERT_TRUE(pending.open());
            ASSERT_TRUE(writeFile(pending.stagedPath("01.wav"), "part"));
            EXPECT_EQ(pending.finish(run, result), result);
        }
        if (result == WriteResult::Stopped) {
            EXPECT_EQ(entriesOf(dir.path()), QStringList{"book"});
            EXPECT_EQ(readFile(folder + "/01.wav"), "part");
        } else {
            EXPECT_EQ(entriesOf(dir.path()), QStringList{});
        }
    }
}

TEST(PendingFolder, AFileWhereTheFolderShouldBeIsNotTouched) {
    ScratchDir dir;
    const QString folder = dir.file("book");
    ASSERT_TRUE(writeFile(folder, "a file"));
    PendingFolder pending(folder);
    EXPECT_FALSE(pending.open());
    EXPECT_TRUE(pending.errorString().contains(folder)) << pending.errorString().toStdString();
    EXPECT_EQ(readFile(folder), "a file");
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"book"});
}
