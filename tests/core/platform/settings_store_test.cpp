/*
 * Exercises a store that keeps typed values and nested subkeys, addressed like registry keys, in
 * ini files under the user's config folder. The fixture points the environment at a fresh scratch
 * folder, so its tests begin with no settings file. Several tests write in an inner block and read
 * through a new store, so that the values must outlive the store that wrote them. The last two
 * tests are a pair: one starts this same executable eight times, and the other is what those
 * children run.
 */
#include "core/platform/settings_store.h"

#include "scoped_env.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::SettingsStore;
using platform::ValueKind;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

namespace {

const QString kKey = QStringLiteral("Software\\Velmora\\QuenbyApp");

class SettingsStoreTest : public ::testing::Test {
protected:
    QString iniPath() const { return config_.file("Velmora/QuenbyApp.ini"); }

    // The order of these members matters. The folder has to exist before its path goes into the
    // environment, and since members are destroyed in reverse, it also outlives both variables.
    ScratchDir config_;
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", config_.path().toLocal8Bit()};
    // A path that the fixture never creates; it shows when the store falls back to HOME.
    ScopedEnv homeEnv_{"HOME", config_.file("no-home").toLocal8Bit()};
};

} // namespace

TEST_F(SettingsStoreTest, MapsARegistryKeyToAnIniFileInTheConfigFolder) {
    const QString base = config_.path();
    EXPECT_EQ(SettingsStore::fileForKey(kKey), base + "/Velmora/QuenbyApp.ini");
    EXPECT_EQ(SettingsStore::fileForKey("Software\\Kestrane\\Quenby"),
              base + "/Kestrane/Quenby.ini");
    // Parts after the second do not change the file: they are subkeys inside it.
    EXPECT_EQ(SettingsStore::fileForKey("Software\\Velmora\\QuenbyApp\\Update news\\7"),
              base + "/Velmora/QuenbyApp.ini");
    // A key that climbs with ".." or names nothing below Software has no file, and the path is
    // empty.
    EXPECT_EQ(SettingsStore::fileForKey("Software\\..\\etc"), QString());
    EXPECT_EQ(SettingsStore::fileForKey("Software\\"), QString());
    {
        // A relative XDG_CONFIG_HOME is passed over in favour of .config under HOME.
        ScopedEnv relative("XDG_CONFIG_HOME", "relative/dir");
        EXPECT_EQ(SettingsStore::configFolder(), config_.file("no-home") + "/.config");
    }
}

TEST_F(SettingsStoreTest, ValuesKeepTheirKindAcrossReopening) {
    // The length has to be given: the bytes begin with a zero, where a plain C string would end.
    const QByteArray date("\x00\x00\x00\x00\x00\xe0\xe5\x40", 8);
    // Texts that could be taken for something else when read back: nothing at all, a number, a
    // typed value, a list, padding or ini syntax. Each must return unchanged and still count as a
    // string.
    const QStringList texts = {
        QString(),         QString("1"),       QString("dword:0000002a"),
        QString("hex:00"), QString("str:x"),   QString("@Variant(x)"),
        QString("a, b"),   QString("  pad  "), QString::fromUtf8("Ёж ♫ / \\ ; = #")};
    {
        SettingsStore store(kKey);
        for (int i = 0; i < texts.size(); ++i)
            store.writeString(QString("Text%1").arg(i), texts[i]);
        store.writeDWord("Zero", 0);
        store.writeDWord("Max", 0xFFFFFFFFu);
        store.writeBinary("DateCheck", date);
        store.writeInt("Width", -950);
        store.writeBool("Clear", true);
        EXPECT_TRUE(store.sync());
    }
    ASSERT_TRUE(QFileInfo::exists(iniPath()));

    SettingsStore store(kKey);
    for (int i = 0; i < texts.size(); ++i) {
        const QString name = QString("Text%1").arg(i);
        EXPECT_EQ(store.kindOf(name), ValueKind::String) << texts[i].toStdString();
        EXPECT_EQ(store.stringValue(name), texts[i]);
    }
    EXPECT_EQ(store.kindOf("Zero"), ValueKind::DWord);
    EXPECT_EQ(store.dwordValue("Zero"), 0u);
    EXPECT_EQ(store.dwordValue("Max"), 0xFFFFFFFFu);
    EXPECT_EQ(store.kindOf("DateCheck"), ValueKind::Binary);
    EXPECT_EQ(store.binaryValue("DateCheck"), date);
    // writeInt and writeBool store text, so their values answer as strings and not as numbers.
    EXPECT_EQ(store.stringValue("Width"), QString("-950"));
    EXPECT_EQ(store.stringValue("Clear"), QString("1"));
    // Each reader answers only for its own kind.
    EXPECT_EQ(store.stringValue("Max"), std::nullopt);
    EXPECT_EQ(store.dwordValue("DateCheck"), std::nullopt);
    EXPECT_EQ(store.binaryValue("Text1"), std::nullopt);
    EXPECT_EQ(store.kindOf("Missing"), ValueKind::None);
}

TEST_F(SettingsStoreTest, NumbersAndSwitchesFallBackToTheirDefaults) {
    const struct {
        const char* stored;
        // The whole text must be a number that fits an int: " 5" and "1.5" give 77, and so does
        // 2147483648, one past the largest.
        int asInt;   // read with default 77
        // With true as the default, "0" is the one row that can show a stored value overriding it.
        bool asBool; // read with default true
    } cases[] = {
        {"12", 12, true},
        {"-3", -3, true},
        {"+4", 4, true},
        {"0", 0, false},
        {"abc", 77, true},
        {"", 77, true},
        {" 5", 77, true},
        {"5 ", 77, true},
        {"1.5", 77, true},
        {"2147483647", 2147483647, true},
        {"-2147483648", -2147483647 - 1, true},
        {"2147483648", 77, true},
        {"99999999999999", 77, true},
    };
    SettingsStore store(kKey);
    for (const auto& c : cases) {
        store.writeString("Value", QString::fromLatin1(c.stored));
        EXPECT_EQ(store.readInt("Value", 77), c.asInt) << c.stored;
        EXPECT_EQ(store.readBool("Value", true), c.asBool) << c.stored;
    }
    EXPECT_EQ(store.readInt("Missing", 20), 20);
    EXPECT_FALSE(store.readBool("Missing", false));
    EXPECT_EQ(store.readString("Missing", "English"), QString("English"));
    store.writeDWord("Period", 7);
    // readInt takes a DWord as well as text, unlike the strict readers, but binary data gives the
    // default.
    EXPECT_EQ(store.readInt("Period", 0), 7);
    store.writeBinary("Date", QByteArray(8, '\1'));
    EXPECT_EQ(store.readInt("Date", 5), 5);
    EXPECT_EQ(store.readString("Date", "d"), QString("d"));
}

TEST_F(SettingsStoreTest, SubkeysNestListAndDeleteAsATree) {
    {
        SettingsStore root(kKey);
        root.writeString("b", "1");
        root.writeString("A", "2");
        root.writeString("c", "3");
        SettingsStore news(kKey + "\\Update news");
        news.writeString("Keep", "x");
        SettingsStore item(kKey + "\\Update news\\12");
        item.writeString("Program", "Quenby");
        item.writeBinary("DateStart", QByteArray(8, '\0'));
        SettingsStore headline(kKey + "\\Update news\\12\\Headline\\English");
        headline.writeString("Value", "Hello");
        SettingsStore other(kKey + "\\Update news\\9\\Headline");
        other.writeString("English", "Bye");
        SettingsStore named(kKey + "\\Update news\\abc");
        named.writeString("Program", "none");
    }
    SettingsStore root(kKey);
    // Names are sorted without regard to case: written as b, A, c, they come back as A, b, c.
    EXPECT_EQ(root.valueNames(), QStringList({"A", "b", "c"}));
    EXPECT_EQ(root.subkeyNames(), QStringList({"Update news"}));

    SettingsStore news(kKey + "\\Update news");
    EXPECT_EQ(news.valueNames(), QStringList({"Keep"}));
    // The order is that of text, so "12" comes before "9". Key 9 holds no value of its own and is
    // listed because a key below it does.
    EXPECT_EQ(news.subkeyNames(), QStringList({"12", "9", "abc"}));
    EXPECT_EQ(SettingsStore(kKey + "\\Update news\\12\\Headline\\English").readString("Value"),
              QString("Hello"));

    // Takes the whole branch below 12 with it, but neither its siblings nor the values of the
    // parent.
    news.deleteSubkey("12");
    EXPECT_EQ(news.subkeyNames(), QStringList({"9", "abc"}));
    EXPECT_EQ(news.readString("Keep"), QString("x"));
    EXPECT_TRUE(news.sync());

    SettingsStore reopened(kKey + "\\Update news\\12\\Headline\\English");
    EXPECT_FALSE(reopened.hasValue("Value"));
    EXPECT_EQ(SettingsStore(kKey + "\\Update news\\9\\Headline").readString("English"),
              QString("Bye"));

    root.deleteSubkey("Update news");
    EXPECT_TRUE(root.subkeyNames().isEmpty());
    EXPECT_EQ(root.valueNames(), QStringList({"A", "b", "c"}));
}

TEST_F(SettingsStoreTest, DeletingAValueLeavesASubkeyOfTheSameName) {
    SettingsStore root(kKey);
    root.writeString("Headline", "value");
    // This temporary store is gone after the line, and root, opened earlier, still has to see the
    // subkey it wrote.
    SettingsStore(kKey + "\\Headline").writeString("English", "subkey");
    root.deleteValue("Headline");
    EXPECT_FALSE(root.hasValue("Headline"));
    EXPECT_EQ(root.subkeyNames(), QStringList({"Headline"}));
    EXPECT_EQ(SettingsStore(kKey + "\\Headline").readString("English"), QString("subkey"));

    // Unlike deleteValue, this removes the subkeys too.
    root.clear();
    EXPECT_TRUE(root.subkeyNames().isEmpty());
    EXPECT_TRUE(root.valueNames().isEmpty());
}

TEST_F(SettingsStoreTest, AGarbledFileReadsAsDefaultsAndIsWrittenOver) {
    QDir().mkpath(QFileInfo(iniPath()).path());
    static const char kGarbage[] =
        "\xff\xfe\0[[[General\nWidth\n=\n[\x01\x02]\nHeight=abc\n\x80\x81=\x82\n";
    // Taking one off sizeof drops the closing zero but keeps the zero inside the text.
    QByteArray garbage(kGarbage, sizeof kGarbage - 1);
    // A fixed pattern, so a failure can be repeated. 7919 is odd, so every run of 256 steps gives
    // each byte value once.
    for (int i = 0; i < 4096; ++i)
        garbage.append(static_cast<char>((i * 7919) & 0xFF));
    ASSERT_TRUE(testsupport::writeFile(iniPath(), garbage));
    {
        SettingsStore store(kKey);
        EXPECT_EQ(store.readInt("Width", 950), 950);
        EXPECT_EQ(store.readInt("Height", 670), 670);
        EXPECT_EQ(store.readString("Language", "English"), QString("English"));
        store.writeInt("Width", 800);
        EXPECT_TRUE(store.sync());
    }
    EXPECT_EQ(SettingsStore(kKey).readInt("Width", 950), 800);
}

TEST_F(SettingsStoreTest, AnUnreadableFileReadsAsDefaultsWithoutStopping) {
    // A folder where the file should be: neither readable nor writable, even for root.
    ASSERT_TRUE(QDir().mkpath(iniPath()));
    SettingsStore store(kKey);
    EXPECT_EQ(store.readInt("Width", 950), 950);
    EXPECT_TRUE(store.valueNames().isEmpty());
    store.writeInt("Width", 800);
    // The failed write shows up here as false, and the folder must not be replaced by a file.
    EXPECT_FALSE(store.sync());
    EXPECT_TRUE(QFileInfo(iniPath()).isDir());
}

TEST_F(SettingsStoreTest, AWriteReplacesTheFileInOneStep) {
    {
        // No sync is called: the end of the block has to be enough to write the file, or the stat
        // below fails.
        SettingsStore store(kKey);
        store.writeString("First", "1");
    }
    struct stat before {};
    ASSERT_EQ(stat(QFile::encodeName(iniPath()).constData(), &before), 0);
    {
        SettingsStore store(kKey);
        store.writeString("Second", "2");
    }
    struct stat after {};
    ASSERT_EQ(stat(QFile::encodeName(iniPath()).constData(), &after), 0);
    // A new file moved over the old one, never the old one rewritten in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    // No temporary file may be left beside the settings.
    EXPECT_EQ(QDir(QFileInfo(iniPath()).path()).entryList(QDir::Files),
              QStringList({"QuenbyApp.ini"}));
}

// Run only as a child of the test below: writes one value, as another copy of the program would.
TEST(SettingsStoreWriterProcess, WritesItsOwnValue) {
    const QByteArray name = qgetenv("QUENBY_SETTINGS_WRITER");
    // In an ordinary run the variable is not set, and the test must not write to the settings
    // found there.
    if (name.isEmpty())
        GTEST_SKIP() << "started by SettingsStoreTest.TwoRunningCopiesKeepEachOthersValues";
    // This test does without the fixture on purpose: a scratch folder of its own would hide the
    // file it shares with the parent.
    SettingsStore store(kKey);
    store.writeString(QString::fromLatin1(name), QString::fromLatin1(name));
    ASSERT_TRUE(store.sync());
}

TEST_F(SettingsStoreTest, TwoRunningCopiesKeepEachOthersValues) {
    SettingsStore mine(kKey);
    mine.writeString("Mine", "before");
    ASSERT_TRUE(mine.sync());
    mine.writeString("Mine", "after"); // pending while the others write

    const QString self = QFileInfo("/proc/self/exe").symLinkTarget();
    // All the children are started before the first wait, so that their writes can overlap.
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int i = 0; i < 8; ++i) {
        auto process = std::make_unique<QProcess>();
        // The copy carries the fixture's XDG_CONFIG_HOME, which leads the children to the same
        // file.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUENBY_SETTINGS_WRITER", QString("Writer%1").arg(i));
        process->setProcessEnvironment(env);
        // The filter also keeps a child from running this test and starting children of its own.
        process->start(self, {"--gtest_filter=SettingsStoreWriterProcess.*"});
        writers.push_back(std::move(process));
    }
    for (auto& process : writers) {
        ASSERT_TRUE(process->waitForFinished(60000));
        // A skipped test exits with 0 as well, so the proof that each child wrote is in the file,
        // checked below.
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardOutput().constData();
    }
    // Has to add the pending value to the file as it is now. Writing back what this store knew
    // earlier would lose the eight other values.
    ASSERT_TRUE(mine.sync());

    const QByteArray text = testsupport::readFile(iniPath());
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(text.contains(QString("Writer%1=Writer%1").arg(i).toLatin1())) << i;
    EXPECT_TRUE(text.contains("Mine=after"));
}
