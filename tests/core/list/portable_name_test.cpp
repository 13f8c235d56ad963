// Names that FAT, exFAT, NTFS and SMB drives can hold, and which drives want them.

#include "core/list/destinations.h"
#include "core/list/portable_name.h"

#include "foreign_drive.h"
#include "test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using testsupport::ForeignDrive;

// The cases name only the options that matter and leave the rest at their defaults; GCC 12
// warns about that even for fields with initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

TEST(PortableName, MakesEveryNameADriveOfAnotherSystemCanHold) {
    const QString longStem(300, u'a');
    // 130 letters of two UTF-16 units each (beyond the basic plane): 260 units.
    QString pairs;
    for (int i = 0; i < 130; ++i)
        pairs += QString::fromUcs4(U"\U0001F3B5");
    const struct {
        QString name;
        QString portable;
    } cases[] = {
        {"01 Intro.mp3", "01 Intro.mp3"},
        {"Band: Name?", "Band_ Name_"},
        {"Who? What: *now*.mp3", "Who_ What_ _now_.mp3"},
        {"a\\b\"c<d>e|f.mp3", "a_b_c_d_e_f.mp3"},
        {QStringLiteral("tab\there\x01.mp3"), "tab_here_.mp3"},
        {"Album.", "Album"},
        {"Album . . ", "Album"},
        {"...", "_"},
        {"  ", "_"},
        {"Mr. Blue", "Mr. Blue"},
        {"CON.mp3", "CON_.mp3"},
        {"con", "con_"},
        {"Nul.tar.gz", "Nul_.tar.gz"},
        {"aux .mp3", "aux _.mp3"},
        {"COM1.wav", "COM1_.wav"},
        {"lpt9", "lpt9_"},
        {"COM0.mp3", "COM0.mp3"},
        {"COM10.mp3", "COM10.mp3"},
        {"CONSOLE.mp3", "CONSOLE.mp3"},
        {"Prince - NUL.mp3", "Prince - NUL.mp3"},
        {"Café Müller – Тест.mp3", "Café Müller – Тест.mp3"},
        {longStem + ".mp3", QString(251, u'a') + ".mp3"},
        {pairs + ".mp3", pairs.left(250) + ".mp3"},
        {QString(254, u'b') + " .", QString(254, u'b')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(portableName(c.name), c.portable) << c.name.toStdString();
        EXPECT_LE(portableName(c.name).size(), 255);
        // Portable names are a fixed point: a second pass changes nothing.
        EXPECT_EQ(portableName(c.portable), c.portable) << c.portable.toStdString();
    }
}

TEST(PortableName, FatAndExfatDrivesWantPortableNamesAndLinuxFoldersDoNot) {
    testsupport::ScratchDir local;
    EXPECT_FALSE(isOnForeignFileSystem(local.path()));
    EXPECT_FALSE(wantsPortableNames(PortableNames::Automatic, local.file("not/made/yet")));
    EXPECT_TRUE(wantsPortableNames(PortableNames::Always, local.path()));
    for (const ForeignDrive::Kind kind : {ForeignDrive::Kind::Fat32, ForeignDrive::Kind::ExFat}) {
        ForeignDrive drive(kind);
        ASSERT_TRUE(drive.mounted()) << drive.error().toStdString();
        // A folder not made yet is judged by the drive it will be made on.
        EXPECT_TRUE(isOnForeignFileSystem(drive.file("Artist/Album")));
        EXPECT_TRUE(wantsPortableNames(PortableNames::Automatic, drive.path()));
        EXPECT_FALSE(wantsPortableNames(PortableNames::Never, drive.path()));
    }
}

// Both front ends take their names from the destinations: every folder and file name they make
// there is portable where it is to be, the kept tree and the names from tags alike, and the
// folder chosen (or the input's own) is left as it is.
TEST(PortableName, TheDestinationsMakeEveryNameTheyMakePortable) {
    testsupport::ScratchDir dir;
    const QString root = dir.file("in/Band: Name?");
    const DestinationSource song{root + "/Album./Who? What.m4a", root, {}};
    NameTags tags;
    tags.artist = QStringLiteral("AC/DC: Live");
    tags.title = QStringLiteral("CON");
    const DestinationSource tagged{dir.file("in/x.m4a"), {}, tags};
    const QString out = dir.file("out: here");
    for (const PortableNames choice : {PortableNames::Automatic, PortableNames::Always}) {
        DestinationOptions options{.outputFolder = out, .portableNames = choice};
        const bool portable = choice == PortableNames::Always;
        RunDestinations run(options);
        EXPECT_EQ(run.assign(song).path, out + (portable ? "/Band_ Name_/Album/Who_ What.mp3"
                                                         : "/Band: Name?/Album./Who? What.mp3"));
        options.namePattern = QStringLiteral("{artist}/{title}");
        RunDestinations named(options);
        EXPECT_EQ(named.assign(tagged).path,
                  out + (portable ? "/AC-DC_ Live/CON_.mp3" : "/AC-DC: Live/CON.mp3"));
    }
    ForeignDrive drive(ForeignDrive::Kind::Fat32);
    ASSERT_TRUE(drive.mounted()) << drive.error().toStdString();
    RunDestinations beside({.portableNames = PortableNames::Automatic});
    EXPECT_EQ(beside.assign({drive.file("Who? What.m4a"), {}, {}}).path,
              drive.file("Who_ What.mp3"));
    RunDestinations never({.outputFolder = drive.path(), .portableNames = PortableNames::Never});
    EXPECT_EQ(never.assign(song).path, drive.file("Band: Name?/Album./Who? What.mp3"));
}
