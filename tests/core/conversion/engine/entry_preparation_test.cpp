// The step from an entry to the engine: an entry of the window's list and a file named on the
// command line come out the same (converted with a request, skipped or failed with the reason),
// with the folders made and the pictures copied. Real files and folders.

#include "core/conversion/engine/entry_preparation.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using testsupport::fixture;
using testsupport::ScratchDir;

namespace {

// Both paths are relative, and prepareBothWays puts the scratch folder in front of them. The root
// decides how much of the tree the output keeps: with root "in/Music", in/Music/two.m4a goes to
// out/Music/two.mp3; with an empty root the same file goes to out/two.mp3.
struct Source {
    QString path; // below the scratch folder
    QString root; // the folder it was added with, below the scratch folder; empty: on its own
};

// The folders (ending in '/') and files below `folder`, sorted, in one line.
QString treeBelow(const QString& folder) {
    QStringList names;
    QDirIterator it(folder, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The slash tells a folder from a file of the same name: "out: Music/" is a folder that
        // was made, "out: Music" the plain file that stood in its way.
        names << QDir(folder).relativeFilePath(path) + (it.fileInfo().isDir() ? "/" : "");
    }
    // QDirIterator promises no order, so the names are sorted before they are compared with a
    // fixed line.
    names.sort();
    return "out: " + names.join(' ');
}

// What became of each source, with the scratch folder written as "W", and what the output
// folder holds then.
QStringList describe(const QString& scratch, const std::vector<PreparedEntry>& prepared) {
    QStringList lines;
    for (const PreparedEntry& entry : prepared) {
        const FileConversionResult& known = entry.result;
        QString line;
        if (entry.request)
            line =
                QString("convert %1 -> %2").arg(entry.request->source, entry.request->destination);
        else
            line = QString("%1 %2: %3")
                       .arg(known.outcome == FileOutcome::Skipped ? "skip" : "fail", known.output,
                            known.reason);
        for (const QString& warning : known.warnings)
            line += " | " + warning;
        // The replacement runs over the finished line, so paths quoted inside reasons and warnings
        // are shortened too. Without it no line could match the expected ones, which are written
        // with "W".
        lines << line.replace(scratch, "W");
    }
    // Nothing is converted in these tests, so the tree shows what the setup and the preparation
    // left: folders, pictures and outputs from before, but no new MP3.
    lines << treeBelow(scratch + "/out");
    return lines;
}

// One row of the table, filled by position, so the order of the fields matters. `expected` holds
// one line for each source in the order given, then the line of the output tree.
struct Case {
    const char* name;
    std::function<void(const QString& scratch)> setUp; // makes the inputs and outputs from before
    std::vector<Source> sources;
    ExistingOutput existing = ExistingOutput::Replace;
    QString namePattern;
    bool copyPictures = false;
    QStringList expected;
};

// Returns void because ASSERT_TRUE leaves the function it stands in. A failure here ends only the
// copy, not the caller, so the test goes on and still counts as failed.
void copyFixture(const QString& name, const QString& to) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(to).path()));
    ASSERT_TRUE(QFile::copy(fixture(name), to));
}

// Puts one file in a subfolder and one at the top of Music, and leaves "out" empty, so a folder
// found there later was made by the preparation or by the case's own setup.
void tree(const QString& w) {
    copyFixture("aac_stereo_44100.m4a", w + "/in/Music/a/one.m4a");
    copyFixture("alac16.m4a", w + "/in/Music/two.m4a");
    ASSERT_TRUE(QDir().mkpath(w + "/out"));
}

// Prepares the sources twice in fresh scratch folders made alike: as list entries (the window)
// and as files (the command line).
std::pair<QStringList, QStringList> prepareBothWays(const Case& c) {
    std::pair<QStringList, QStringList> ways;
    for (const bool asEntries : {true, false}) {
        ScratchDir dir;
        const QString w = QDir(dir.path()).canonicalPath();
        c.setUp(w);
        RunOptions options;
        options.conversion.format = OutputFormat::Mp3;
        options.destinations.outputFolder = w + "/out";
        options.destinations.existing = c.existing;
        options.destinations.namePattern = c.namePattern;
        options.destinations.copyFolderPictures = c.copyPictures;
        // One object prepares all sources of a pass, because it remembers the names given out;
        // with a new one for each source, the second "Test Title.mp3" would not become "Test Title
        // (2).mp3".
        EntryPreparation preparation(options);
        std::vector<PreparedEntry> prepared;
        TMp4Tag mp4;
        RawAacAnalysis aac;
        for (const Source& source : c.sources) {
            const QString path = w + "/" + source.path;
            const QString root = source.root.isEmpty() ? QString() : w + "/" + source.root;
            if (asEntries) {
                TInputFile entry = ReadInputFile(path, mp4, aac);
                // ReadInputFile gets only the path, so the root is set here; without it the entry
                // would count as added on its own and its output would lose the "Music" folder.
                entry.Root = root;
                prepared.push_back(preparation.prepare(entry));
            } else {
                prepared.push_back(preparation.prepare(DestinationSource{path, root, {}}));
            }
        }
        (asEntries ? ways.first : ways.second) = describe(w, prepared);
    }
    return ways;
}

TEST(EntryPreparation, AnEntryOfTheListAndAFileOfTheCommandLineComeOutTheSame) {
    const Case cases[] = {
        {"a tree kept below the output folder",
         tree,
         {{"in/Music/a/one.m4a", "in/Music"}, {"in/Music/two.m4a", "in/Music"}},
         ExistingOutput::Replace,
         {},
         false,
         {"convert W/in/Music/a/one.m4a -> W/out/Music/a/one.mp3",
          "convert W/in/Music/two.m4a -> W/out/Music/two.mp3", "out: Music/ Music/a/"}},
        {"an output from before skipped, the other numbered",
         [](const QString& w) {
             tree(w);
             ASSERT_TRUE(QDir().mkpath(w + "/out/Music"));
             // Opening for writing creates an empty file, which is enough to count as an existing
             // output. The second source has no root, so it aims at out/two.mp3, which is free,
             // and is converted.
             QFile before(w + "/out/Music/two.mp3");
             ASSERT_TRUE(before.open(QIODevice::WriteOnly));
         },
         {{"in/Music/two.m4a", "in/Music"}, {"in/Music/two.m4a", ""}},
         ExistingOutput::Skip,
         {},
         false,
         {"skip W/out/Music/two.mp3: the output exists",
          "convert W/in/Music/two.m4a -> W/out/two.mp3", "out: Music/ Music/two.mp3"}},
        {"two names from the tags that meet",
         [](const QString& w) {
             // Two copies of one file carry the same tags, so both aim at Test Artist/Test
             // Title.mp3 and the second has to move aside.
             copyFixture("aac_stereo_44100.m4a", w + "/in/x.m4a");
             copyFixture("aac_stereo_44100.m4a", w + "/in/y.m4a");
             ASSERT_TRUE(QDir().mkpath(w + "/out"));
         },
         {{"in/x.m4a", ""}, {"in/y.m4a", ""}},
         ExistingOutput::Replace,
         "{artist}/{title}",
         false,
         {"convert W/in/x.m4a -> W/out/Test Artist/Test Title.mp3",
          "convert W/in/y.m4a -> W/out/Test Artist/Test Title (2).mp3 | the output name "
          "\"W/out/Test Artist/Test Title.mp3\" is already used by \"W/in/x.m4a\" in this run; "
          "written as \"Test Title (2).mp3\"",
          "out: Test Artist/"}},
        {"a folder that cannot be made",
         [](const QString& w) {
             tree(w);
             // A plain file takes the name of the folder that is needed, so making W/out/Music
             // fails and the entry gets a reason instead of a request.
             QFile inTheWay(w + "/out/Music");
             ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
         },
         {{"in/Music/two.m4a", "in/Music"}},
         ExistingOutput::Replace,
         {},
         false,
         {"fail W/out/Music/two.mp3: cannot make the folder \"W/out/Music\": \"W/out/Music\" is "
          "not a folder",
          "out: Music"}},
        {"pictures copied beside a skipped output as beside a new one",
         [](const QString& w) {
             tree(w);
             copyFixture("cover2.jpg", w + "/in/Music/a/cover.jpg");
             copyFixture("cover1.png", w + "/in/Music/folder.png");
             ASSERT_TRUE(QDir().mkpath(w + "/out/Music"));
             QFile before(w + "/out/Music/two.mp3");
             ASSERT_TRUE(before.open(QIODevice::WriteOnly));
         },
         {{"in/Music/a/one.m4a", "in/Music"}, {"in/Music/two.m4a", "in/Music"}},
         ExistingOutput::Skip,
         {},
         true,
         {"convert W/in/Music/a/one.m4a -> W/out/Music/a/one.mp3",
          "skip W/out/Music/two.mp3: the output exists",
          "out: Music/ Music/a/ Music/a/cover.jpg Music/folder.png Music/two.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [entries, files] = prepareBothWays(c);
        EXPECT_EQ(entries, c.expected);
        // Compared with the entries rather than the expected lines, so a difference between the
        // two ways shows even when both are wrong.
        EXPECT_EQ(files, entries);
    }
}

// The folders of an entry to convert are made and its pictures copied. Options changed during
// the run apply to the entries after, and the names given out stay taken.
TEST(EntryPreparation, FoldersAndPicturesAreMadeAndLaterOptionsApplyToLaterEntries) {
    ScratchDir dir;
    const QString w = QDir(dir.path()).canonicalPath();
    tree(w);
    copyFixture("cover2.jpg", w + "/in/Music/a/cover.jpg");
    RunOptions options;
    options.destinations.outputFolder = w + "/out";
    options.destinations.copyFolderPictures = true;
    EntryPreparation preparation(options);

    const PreparedEntry one =
        preparation.prepare(DestinationSource{w + "/in/Music/a/one.m4a", w + "/in/Music", {}});
    ASSERT_TRUE(one.request);
    EXPECT_TRUE(QFileInfo(w + "/out/Music/a").isDir());
    EXPECT_TRUE(QFileInfo::exists(w + "/out/Music/a/cover.jpg"));
    EXPECT_EQ(one.request->settings, options.conversion);

    options.conversion.format = OutputFormat::Wav;
    // Skip looks for outputs on the disk, and no WAV is written in this test, so the next two
    // calls still get a request.
    options.destinations.existing = ExistingOutput::Skip;
    preparation.setOptions(options);
    const PreparedEntry again =
        preparation.prepare(DestinationSource{w + "/in/Music/a/one.m4a", w + "/in/Music", {}});
    ASSERT_TRUE(again.request);
    EXPECT_EQ(again.request->destination, w + "/out/Music/a/one.wav");
    EXPECT_EQ(again.request->settings.format, OutputFormat::Wav);
    // one.wav was given out by the call before, though it is not on the disk; that alone makes
    // this name "one (2).wav".
    const PreparedEntry twice =
        preparation.prepare(DestinationSource{w + "/in/Music/a/one.m4a", w + "/in/Music", {}});
    ASSERT_TRUE(twice.request);
    EXPECT_EQ(twice.request->destination, w + "/out/Music/a/one (2).wav");
}

} // namespace
