// The folder scan behind Add Folder, on real folder trees.

#include "core/list/folder_scan.h"

#include "ordinary_user.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {

// Makes the file and the folders on its way.
void touch(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(writeFile(path, "x"));
}

QStringList relativeTo(const QString& root, const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths)
        names << QDir(root).relativeFilePath(path);
    return names;
}

// Gives the search permission back before the scratch folder is removed.
struct Unreadable {
    QString path;
    explicit Unreadable(QString p) : path(std::move(p)) {
        chmod(QFile::encodeName(path).constData(), 0);
    }
    ~Unreadable() { chmod(QFile::encodeName(path).constData(), 0755); }
};

TEST(FolderScan, FindsInputFilesInAnyCaseInNaturalPathOrder) {
    ScratchDir dir;
    QStringList want;
    for (int n = 12; n >= 1; --n)
        touch(dir.file(QStringLiteral("Album/Track %1.m4a").arg(n)));
    for (int n = 1; n <= 12; ++n)
        want << QStringLiteral("Album/Track %1.m4a").arg(n);
    for (const char* name : {"Book.M4B", "clip.Mp4", "radio.AAC", "phone.3GP", "Disc 2/a.m4a",
                             "Disc 10/a.m4a", "Disc 1 Bonus/a.m4a", "Disc 1/z.m4a"})
        touch(dir.file(name));
    // Not input files, and hidden ones (a copying tool's "._" companions, a trash folder).
    for (const char* name :
         {"cover.jpg", "notes.txt", "song.wav", "m4a", "Album/._Track 1.m4a", ".Trash/old.m4a"})
        touch(dir.file(name));
    ASSERT_TRUE(QDir().mkpath(dir.file("Folder.m4a"))); // a folder, however it is named

    FolderScan scan;
    const FolderScanResult result = scan.run(dir.path() + u'/');
    want << "Book.M4B"
         << "clip.Mp4"
         << "Disc 1/z.m4a"
         << "Disc 1 Bonus/a.m4a"
         << "Disc 2/a.m4a"
         << "Disc 10/a.m4a"
         << "phone.3GP"
         << "radio.AAC";
    EXPECT_EQ(relativeTo(dir.path(), result.files), want);
    EXPECT_EQ(result.unreadableFolders, 0);
    EXPECT_FALSE(result.cancelled);
}

TEST(FolderScan, FollowsLinksButEntersNoFolderTwice) {
    ScratchDir dir;
    touch(dir.file("Music/a/one.m4a"));
    touch(dir.file("Other/two.m4a"));
    // A loop back to the top, a link to a folder outside, a second link to that folder, a link
    // to a file and a broken link.
    ASSERT_EQ(symlink("../..", QFile::encodeName(dir.file("Music/a/up")).constData()), 0);
    ASSERT_EQ(symlink("../Other", QFile::encodeName(dir.file("Music/other")).constData()), 0);
    ASSERT_EQ(symlink("../Other", QFile::encodeName(dir.file("Music/same")).constData()), 0);
    ASSERT_EQ(symlink("a/one.m4a", QFile::encodeName(dir.file("Music/link.m4a")).constData()), 0);
    ASSERT_EQ(symlink("gone.m4a", QFile::encodeName(dir.file("Music/broken.m4a")).constData()), 0);

    FolderScan scan;
    const FolderScanResult result = scan.run(dir.file("Music"));
    // "Other" is reached through one of its two links; which one depends on the folder's
    // reading order, so only the count is certain.
    ASSERT_EQ(result.files.size(), 3) << result.files.join(u'\n').toStdString();
    EXPECT_EQ(relativeTo(dir.file("Music"), result.files.mid(0, 2)),
              (QStringList{"a/one.m4a", "link.m4a"}));
    EXPECT_TRUE(result.files[2].endsWith("/two.m4a"));
    EXPECT_EQ(result.unreadableFolders, 0);
}

TEST(FolderScan, SkipsAndCountsUnreadableFolders) {
    ScratchDir dir;
    touch(dir.file("a/one.m4a"));
    touch(dir.file("locked/hidden.m4a"));
    touch(dir.file("locked2/deeper/hidden.m4a"));
    touch(dir.file("z/two.m4a"));
    // The scan runs as an ordinary user, who may enter the scratch folder but not the two
    // locked ones.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const Unreadable locked(dir.file("locked"));
    const Unreadable locked2(dir.file("locked2"));
    const OrdinaryUser user;
    ASSERT_TRUE(user.active());

    FolderScan scan;
    FolderScanResult result = scan.run(dir.path());
    EXPECT_EQ(relativeTo(dir.path(), result.files), (QStringList{"a/one.m4a", "z/two.m4a"}));
    EXPECT_EQ(result.unreadableFolders, 2);
    result.unreadableFolderPaths.sort();
    EXPECT_EQ(result.unreadableFolderPaths, (QStringList{dir.file("locked"), dir.file("locked2")}));

    // The folder itself unreadable.
    result = scan.run(dir.file("locked"));
    EXPECT_TRUE(result.files.isEmpty());
    EXPECT_EQ(result.unreadableFolders, 1);
    EXPECT_EQ(result.unreadableFolderPaths, QStringList{dir.file("locked")});
}

// Unlike the test above, this holds for the superuser too.
// Latin-1 names from an old archive: found, but listed apart for what they are, so that they
// are refused by that reason instead of failing under a garbled name that is not there.
TEST(FolderScan, ListsInputFilesWhoseNamesAreNotUtf8Apart) {
    ScratchDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    touch(dir.file("Good/Café.m4a"));
    ASSERT_EQ(::mkdir((root + "/Alb\xfcm").constData(), 0777), 0);
    for (const QByteArray& name : {QByteArray("/Caf\xe9.m4a"), QByteArray("/Alb\xfcm/01.m4a"),
                                   QByteArray("/Alb\xfcm/cover\xe9.jpg")}) {
        const int fd = ::open((root + name).constData(), O_CREAT | O_WRONLY, 0666);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    FolderScan scan;
    const FolderScanResult result = scan.run(dir.path());
    EXPECT_EQ(relativeTo(dir.path(), result.files), QStringList{"Good/Café.m4a"});
    EXPECT_EQ(result.notUtf8Files,
              (QStringList{dir.path() + "/Alb\\xFCm/01.m4a", dir.path() + "/Caf\\xE9.m4a"}));
    EXPECT_EQ(result.unreadableFolders, 0);
    // The scratch folder's own removal goes through Unicode paths too.
    for (const char* name : {"/Caf\xe9.m4a", "/Alb\xfcm/01.m4a", "/Alb\xfcm/cover\xe9.jpg"})
        ::unlink((root + name).constData());
    ::rmdir((root + "/Alb\xfcm").constData());
}

TEST(FolderScan, NamesAFolderThatIsNotThere) {
    ScratchDir dir;
    touch(dir.file("file.m4a"));
    FolderScan scan;
    for (const QString& path : {dir.file("nothing"), dir.file("file.m4a")}) {
        const FolderScanResult result = scan.run(path + u'/');
        EXPECT_TRUE(result.files.isEmpty());
        EXPECT_EQ(result.unreadableFolders, 1);
        EXPECT_EQ(result.unreadableFolderPaths, QStringList{path});
    }
}

TEST(FolderScan, CancelFromAnotherThreadEndsTheScan) {
    ScratchDir dir;
    constexpr int kFolders = 40;
    for (int folder = 0; folder < kFolders; ++folder) {
        for (int file = 0; file < 5; ++file)
            touch(dir.file(QStringLiteral("%1/%2.m4a").arg(folder).arg(file)));
    }
    FolderScan scan;
    std::promise<void> reached;
    std::promise<void> cancelled;
    std::future<void> cancelledSeen = cancelled.get_future();
    std::vector<int> counts;
    FolderScanResult result;
    std::thread worker([&] {
        result = scan.run(dir.path(), [&](int found) {
            counts.push_back(found);
            if (counts.size() == 1) {
                reached.set_value();
                cancelledSeen.wait();
            }
        });
    });
    reached.get_future().wait();
    scan.cancel();
    cancelled.set_value();
    worker.join();

    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(counts, std::vector<int>{1}); // the first file is told at once
    EXPECT_LT(result.files.size(), kFolders * 5);
    // Once cancelled, the scanner stays so: a window that closes mid-add starts nothing new.
    EXPECT_TRUE(scan.run(dir.path()).cancelled);
}

} // namespace
