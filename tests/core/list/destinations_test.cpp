// Where a run writes each entry, on real folders: every destination is written as soon as it is
// assigned, as a run does, so the run's own outputs exist when later entries are assigned.

#include "core/list/destinations.h"

#include "qt_printers.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// The cases name only the fields that matter and leave the rest at their defaults; GCC 12
// warns about that even for fields with initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <vector>

using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {

void touch(const QString& path, const QByteArray& data = "x") {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(writeFile(path, data));
}

struct Entry {
    QString source;
    QString root; // empty: added on its own
    NameTags tags = {};
};

// An expectation, paths relative to the scratch folder: "PATH", "PATH ! FIRST" (a warning that
// names the input FIRST), "skip PATH", or "fail".
struct Case {
    const char* what;
    DestinationOptions options; // outputFolder relative to the scratch folder
    std::vector<QString> existing;
    std::vector<Entry> entries;
    std::vector<QString> expected;
};

std::vector<Case> cases() {
    const QString longName = QStringLiteral("é").repeated(127) + "x"; // 255 bytes
    const NameTags song{.artist = "A", .album = "B", .title = "T", .track = 3};
    const QString byTags = "{albumartist}/{album}/{track:02} {title}";
    return {
        {"the tree of an added folder is kept; a file added alone goes straight in",
         {.outputFolder = "out"},
         {},
         {{"in/Music/a.m4a", "in/Music"},
          {"in/Music/Rock/Live/b.aac", "in/Music/"},
          {"in/c.m4a", ""}},
         {"out/Music/a.mp3", "out/Music/Rock/Live/b.mp3", "out/c.mp3"}},
        {"flat when the tree is not kept",
         {.format = OutputFormat::Wav, .outputFolder = "out", .keepFolderTree = false},
         {},
         {{"in/Music/a.m4a", "in/Music"}, {"in/Music/Rock/b.m4a", "in/Music"}},
         {"out/a.wav", "out/b.wav"}},
        {"beside the input without an output folder",
         {},
         {},
         {{"in/Music/Rock/b.m4a", "in/Music"}, {"in/c", ""}},
         {"in/Music/Rock/b.mp3", "in/c.mp3"}},
        {"two inputs never into one name",
         {.outputFolder = "out", .keepFolderTree = false},
         {},
         {{"in/a/X.m4a", "in"},
          {"in/b/X.m4a", "in"},
          {"in/c/X.m4a", "in"},
          {"in/d/X (2).m4a", "in"},
          {"in/e/x.m4a", "in"}},
         {"out/X.mp3", "out/X (2).mp3 ! in/a/X.m4a", "out/X (3).mp3 ! in/a/X.m4a",
          "out/X (2) (2).mp3 ! in/b/X.m4a", "out/x (4).mp3 ! in/a/X.m4a"}},
        // A drive that ignores case (exFAT, FAT, NTFS) would take each pair for one name.
        {"names that differ only in letter case are one name",
         {.outputFolder = "out", .namePattern = "{album}/{title}"},
         {},
         {{"in/01 Intro.m4a", "", {.album = "Hits", .title = "Intro"}},
          {"in/01 intro.m4a", "", {.album = "hits", .title = "intro"}},
          {"in/été.m4a", "", {.album = "HITS", .title = "ÉTÉ"}},
          {"in/x.m4a", "", {.album = "hits", .title = "été"}}},
         {"out/Hits/Intro.mp3", "out/Hits/intro (2).mp3 ! in/01 Intro.m4a", "out/Hits/ÉTÉ.mp3",
          "out/Hits/été (2).mp3 ! in/été.m4a"}},
        {"roots with the same name get numbered top folders, stable per root",
         {.outputFolder = "out"},
         {},
         {{"in/a/Music/x.m4a", "in/a/Music"},
          {"in/b/Music/x.m4a", "in/b/Music"},
          {"in/a/Music/y.m4a", "in/a/Music"},
          {"in/c/" + longName + "/x.m4a", "in/c/" + longName},
          {"in/d/" + longName + "/x.m4a", "in/d/" + longName}},
         {"out/Music/x.mp3", "out/Music (2)/x.mp3", "out/Music/y.mp3", "out/" + longName + "/x.mp3",
          "out/" + QStringLiteral("é").repeated(125) + " (2)/x.mp3"}},
        {"an output from before is replaced",
         {.outputFolder = "out"},
         {"out/x.mp3"},
         {{"in/x.m4a", ""}, {"in/b/x.m4a", ""}},
         {"out/x.mp3", "out/x (2).mp3 ! in/x.m4a"}},
        // A second run over the same inputs finds every output of the first.
        {"outputs from before are skipped, numbered ones too",
         {.outputFolder = "out", .existing = ExistingOutput::Skip},
         {"out/x.mp3", "out/x (2).mp3"},
         {{"in/a/x.m4a", ""}, {"in/b/x.m4a", ""}, {"in/c/x.m4a", ""}, {"in/y.m4a", ""}},
         {"skip out/x.mp3", "skip out/x (2).mp3", "out/x (3).mp3 ! in/a/x.m4a", "out/y.mp3"}},
        {"both kept: numbered past what exists and what the run wrote",
         {.outputFolder = "out", .existing = ExistingOutput::KeepBoth},
         {"out/x.mp3", "out/x (2).mp3"},
         {{"in/a/x.m4a", ""}, {"in/b/x.m4a", ""}, {"in/y.m4a", ""}},
         {"out/x (3).mp3", "out/x (4).mp3 ! in/a/x.m4a", "out/y.mp3"}},
        {"a pattern with folders replaces the tree; one without renames within it",
         {.outputFolder = "out", .namePattern = byTags},
         {},
         {{"in/Music/Rock/b.m4a", "in/Music", song}, {"in/c.m4a", "", song}},
         {"out/A/B/03 T.mp3", "out/A/B/03 T (2).mp3 ! in/Music/Rock/b.m4a"}},
        {"a file-name pattern keeps the tree",
         {.outputFolder = "out", .namePattern = "{track:02} {title}"},
         {},
         {{"in/Music/Rock/b.m4a", "in/Music", song}},
         {"out/Music/Rock/03 T.mp3"}},
        {"a pattern beside the input makes its folders below the input's folder",
         {.namePattern = byTags},
         {},
         {{"in/Music/b.m4a", "in/Music", {.album = "../..", .title = ".."}}},
         {"in/Music/Unknown Artist/_.-../00 ...mp3"}},
        {"a refused pattern fails every entry",
         {.outputFolder = "out", .namePattern = "../{title}"},
         {},
         {{"in/a.m4a", ""}},
         {"fail"}},
        {"the run's own output tree inside the input folder is skipped",
         {.outputFolder = "in/out"},
         {},
         {{"in/out/in/a.m4a", "in"}, {"in/a.m4a", "in"}, {"in/out/b.m4a", ""}},
         {"skip", "in/out/in/a.mp3", "in/out/b.mp3"}},
    };
}

TEST(RunDestinations, AssignsEachEntryItsOwnPlace) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const auto at = [&](const QString& relative) {
            return relative.isEmpty() ? QString() : dir.file(relative);
        };
        for (const QString& file : c.existing)
            touch(at(file), "before");
        DestinationOptions options = c.options;
        options.outputFolder = at(options.outputFolder);
        RunDestinations run(options);
        ASSERT_EQ(c.entries.size(), c.expected.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const Entry& entry = c.entries[i];
            touch(at(entry.source));
            const Destination got = run.assign({at(entry.source), at(entry.root), entry.tags});
            QString expected = c.expected[i];
            SCOPED_TRACE(expected.toStdString());
            if (expected == u"fail") {
                EXPECT_TRUE(got.failed());
                continue;
            }
            EXPECT_FALSE(got.failed()) << got.failReason.toStdString();
            const bool skip = expected.startsWith(u"skip");
            EXPECT_EQ(got.skipped(), skip);
            if (skip) {
                expected = expected.mid(5);
                if (!expected.isEmpty()) {
                    EXPECT_EQ(got.path, at(expected));
                }
                EXPECT_TRUE(got.warnings.isEmpty());
                continue;
            }
            const QStringList parts = expected.split(QStringLiteral(" ! "));
            EXPECT_EQ(got.path, at(parts[0]));
            if (parts.size() == 1) {
                EXPECT_TRUE(got.warnings.isEmpty()) << got.warnings.join(u'\n').toStdString();
            } else {
                ASSERT_EQ(got.warnings.size(), 1);
                EXPECT_TRUE(got.warnings[0].contains(u'"' + at(parts[1]) + u'"'))
                    << got.warnings[0].toStdString();
                EXPECT_TRUE(got.warnings[0].contains(QFileInfo(got.path).fileName()));
            }
            // Written at once, as the run would: a real name the file system takes, and from
            // now on an output of this run, not one from before.
            ASSERT_FALSE(makeFolders(got.path));
            ASSERT_TRUE(writeFile(got.path, "new"));
        }
        for (const QString& file : c.existing) {
            if (c.options.existing != ExistingOutput::Replace) {
                EXPECT_EQ(readFile(at(file)), "before") << file.toStdString();
            }
        }
    }
}

TEST(RunDestinations, TellsWhyAFolderCannotBeMade) {
    ScratchDir dir;
    touch(dir.file("out/Album"));
    // A regular file where a folder should be stops everybody, the superuser too.
    const std::optional<QString> problem = makeFolders(dir.file("out/Album/Disc 1/x.mp3"));
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->contains(dir.file("out/Album/Disc 1"))) << problem->toStdString();
    EXPECT_TRUE(problem->contains("not a folder")) << problem->toStdString();

    EXPECT_FALSE(makeFolders(dir.file("out/A/B/C/x.mp3")));
    EXPECT_TRUE(QFileInfo(dir.file("out/A/B/C")).isDir());
    EXPECT_FALSE(QFileInfo::exists(dir.file("out/A/B/C/x.mp3")));
    EXPECT_FALSE(makeFolders(dir.file("out/A/B/C/x.mp3"))); // already there
}

TEST(RunDestinations, CopiesFolderPicturesOnlyWhereTheirAlbumGoesAlone) {
    ScratchDir dir;
    for (const char* name : {"Cover.JPG", "front.jpeg", "folder.png", "back.jpg", ".cover.jpg",
                             "cover.gif", "a.m4a", "b.m4a"})
        touch(dir.file(QStringLiteral("in/Album/") + name), name);
    touch(dir.file("in/Other/cover.jpg"), "the other album's");
    touch(dir.file("in/Other/c.m4a"));
    touch(dir.file("out/in/Album/folder.png"), "mine");
    const auto source = [&](const char* path) {
        return DestinationSource{dir.file(path), dir.file("in"), {}};
    };

    RunDestinations run({.outputFolder = dir.file("out"), .copyFolderPictures = true});
    for (const char* path : {"in/Album/a.m4a", "in/Album/b.m4a", "in/Other/c.m4a"})
        run.assign(source(path));
    const PictureCopies copies = run.copyFolderPictures();
    EXPECT_EQ(copies.notes, QStringList());
    EXPECT_EQ(copies.warnings, QStringList());
    QDir out(dir.file("out/in/Album"));
    EXPECT_EQ(out.entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"Cover.JPG", "folder.png", "front.jpeg"}));
    EXPECT_EQ(readFile(out.filePath("Cover.JPG")), "Cover.JPG");
    EXPECT_EQ(readFile(dir.file("out/in/Other/cover.jpg")), "the other album's");
    EXPECT_EQ(readFile(out.filePath("folder.png")), "mine"); // the user's, left alone

    // Two albums into one flat folder, or one folder's files into two by their tags: no
    // picture goes where it would stand for the wrong songs.
    const struct {
        const char* what;
        DestinationOptions options;
        std::vector<DestinationSource> sources;
    } collisions[] = {
        {"flat",
         {.outputFolder = dir.file("flat"), .keepFolderTree = false, .copyFolderPictures = true},
         {source("in/Album/a.m4a"), source("in/Other/c.m4a")}},
        {"by tags",
         {.outputFolder = dir.file("tags"),
          .namePattern = "{album}/{title}",
          .copyFolderPictures = true},
         {{dir.file("in/Album/a.m4a"), {}, {.album = "One"}},
          {dir.file("in/Album/b.m4a"), {}, {.album = "Two"}}}},
    };
    for (const auto& c : collisions) {
        SCOPED_TRACE(c.what);
        RunDestinations collide(c.options);
        for (const DestinationSource& s : c.sources)
            ASSERT_FALSE(makeFolders(collide.assign(s).path));
        const PictureCopies left = collide.copyFolderPictures();
        EXPECT_FALSE(left.notes.isEmpty());
        EXPECT_TRUE(left.notes[0].contains(dir.file("in/Album"))) << left.notes[0].toStdString();
        QDirIterator it(c.options.outputFolder, {"*.jpg", "*.JPG", "*.png", "*.jpeg"}, QDir::Files,
                        QDirIterator::Subdirectories);
        EXPECT_FALSE(it.hasNext()) << it.next().toStdString();
    }

    // Off by default, and never into the input's own folder.
    for (const DestinationOptions& options : {DestinationOptions{.outputFolder = dir.file("out3")},
                                              DestinationOptions{.copyFolderPictures = true}}) {
        RunDestinations other(options);
        other.assign(source("in/Album/a.m4a"));
        EXPECT_EQ(other.copyFolderPictures().notes, QStringList());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file("out3")));
    EXPECT_EQ(QDir(dir.file("in/Album")).entryList(QDir::Files).size(), 7);
}

TEST(RunDestinations, FindsSourcesInsideTheOutputFolder) {
    ScratchDir dir;
    touch(dir.file("in/out/old.m4a"));
    touch(dir.file("in/new.m4a"));
    const RunDestinations inside({.outputFolder = dir.file("in/out/")});
    EXPECT_TRUE(inside.insideOutputFolder({dir.file("in/out/old.m4a"), dir.file("in"), {}}));
    EXPECT_FALSE(inside.insideOutputFolder({dir.file("in/new.m4a"), dir.file("in"), {}}));
    // A file added on its own, or an output folder that is the root itself, lists as usual.
    EXPECT_FALSE(inside.insideOutputFolder({dir.file("in/out/old.m4a"), {}, {}}));
    const RunDestinations same({.outputFolder = dir.file("in")});
    EXPECT_FALSE(same.insideOutputFolder({dir.file("in/out/old.m4a"), dir.file("in"), {}}));
    // The same folder reached through a link.
    ASSERT_TRUE(QFile::link(dir.file("in/out"), dir.file("link")));
    const RunDestinations linked({.outputFolder = dir.file("link")});
    EXPECT_TRUE(linked.insideOutputFolder({dir.file("in/out/old.m4a"), dir.file("in"), {}}));
}

// Options changed during a run (the window reads them as each file starts) bind only the files
// assigned after; a name given out before stays taken, so no later file writes over it.
TEST(RunDestinations, OptionsChangedDuringARunKeepTheNamesGivenOut) {
    ScratchDir dir;
    RunDestinations run({.outputFolder = dir.file("out")});
    const QString root = dir.file("in/Music");
    EXPECT_EQ(run.assign({dir.file("in/Music/A/x.m4a"), root, {}}).path,
              dir.file("out/Music/A/x.mp3"));
    run.setOptions({.outputFolder = dir.file("out"), .keepFolderTree = false});
    EXPECT_EQ(run.assign({dir.file("in/Music/A/y.m4a"), root, {}}).path, dir.file("out/y.mp3"));
    run.setOptions({.outputFolder = dir.file("out")});
    const Destination again = run.assign({dir.file("in/Music/B/A/x.m4a"), root, {}});
    EXPECT_EQ(again.path, dir.file("out/Music/B/A/x.mp3"));
    const Destination taken =
        run.assign({dir.file("in2/Music/A/x.m4a"), dir.file("in2/Music"), {}});
    EXPECT_EQ(taken.path, dir.file("out/Music (2)/A/x.mp3"));
    // Another output folder starts its own top folders; the names taken stay taken.
    run.setOptions({.outputFolder = dir.file("out"), .namePattern = "{name}"});
    const Destination renamed = run.assign({dir.file("in3/A/x.m4a"), dir.file("in3/A"), {}});
    EXPECT_EQ(renamed.path, dir.file("out/A/x.mp3"));
    run.setOptions({.outputFolder = dir.file("out"), .keepFolderTree = false});
    const Destination numbered = run.assign({dir.file("in4/y.m4a"), {}, {}});
    EXPECT_EQ(numbered.path, dir.file("out/y (2).mp3"));
    EXPECT_EQ(numbered.warnings.size(), 1);
}

// A file that fails wrote nothing: the next file that wants its name gets it, without a word
// of the failed one; a file under way or written keeps its name.
TEST(RunDestinations, AFailedEntryFreesItsName) {
    ScratchDir dir;
    RunDestinations run({.outputFolder = dir.file("out"), .namePattern = "{title}"});
    const auto assign = [&](const char* name) {
        return run.assign({dir.file(QStringLiteral("in/") + name), {}, {}});
    };
    EXPECT_EQ(assign("0broken.m4a").path, dir.file("out/Unknown Title.mp3"));
    run.release(dir.file("in/0broken.m4a"));
    const Destination a = assign("a.m4a");
    EXPECT_EQ(a.path, dir.file("out/Unknown Title.mp3"));
    EXPECT_EQ(a.warnings, QStringList());
    const Destination b = assign("b.m4a");
    EXPECT_EQ(b.path, dir.file("out/Unknown Title (2).mp3"));
    ASSERT_EQ(b.warnings.size(), 1);
    EXPECT_TRUE(b.warnings[0].contains(dir.file("in/a.m4a"))) << b.warnings[0].toStdString();
    // Freeing a name another input holds changes nothing.
    run.release(dir.file("in/0broken.m4a"));
    EXPECT_EQ(assign("c.m4a").path, dir.file("out/Unknown Title (3).mp3"));
}

} // namespace
