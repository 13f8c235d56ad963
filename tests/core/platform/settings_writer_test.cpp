// One window writes the settings; a window beside it reads them and keeps its changes to itself.

#include "core/platform/settings_store.h"
#include "core/platform/settings_writer.h"

#include "scoped_env.h"
#include "test_support.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

using platform::SettingsStore;
using platform::SettingsWriter;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

namespace {

const QString kKey = QStringLiteral("Software\\Velmora\\QuenbyApp");

class SettingsWriterTest : public ::testing::Test {
protected:
    // Read-only mode is static state shared by the whole process. An ASSERT that fails returns
    // from the test body at once, so the reset belongs here and not only at the end of a test;
    // otherwise later tests would find their writes ignored.
    ~SettingsWriterTest() override { SettingsStore::setReadOnly(false); }

    ScratchDir config_;
    // Must stay below config_: members are built in declaration order, and this one needs the
    // folder's path. Destruction runs the other way round.
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", config_.path().toLocal8Bit()};
};

} // namespace

TEST_F(SettingsWriterTest, OnlyTheFirstOfTwoWindowsWritesUntilItEnds) {
    auto first = std::make_unique<SettingsWriter>(kKey);
    EXPECT_TRUE(first->isWriter());
    // The temporary ends with the statement, so this second window never outlives the check.
    EXPECT_FALSE(SettingsWriter(kKey).isWriter());
    first.reset();
    EXPECT_TRUE(SettingsWriter(kKey).isWriter()) << "the next window writes once the first ended";
}

// Run only as a child of the test below: takes the lock and ends as a crash would, without
// releasing it.
TEST(SettingsWriterProcess, TakesTheLockAndCrashes) {
    if (qEnvironmentVariableIsEmpty("QUENBY_SETTINGS_WRITER_CRASH"))
        GTEST_SKIP() << "started by SettingsWriterTest.ALockLeftByACrashedWindowIsTakenOver";
    SettingsWriter writer(kKey);
    // _Exit runs no destructors, so writer keeps its lock as in a crash. Status 3 says the lock
    // was held, 4 that it was not.
    std::_Exit(writer.isWriter() ? 3 : 4);
}

TEST_F(SettingsWriterTest, ALockLeftByACrashedWindowIsTakenOver) {
    QProcess crashed;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUENBY_SETTINGS_WRITER_CRASH", "1");
    crashed.setProcessEnvironment(env);
    // The link resolves to the running test binary, and the filter limits the child to the
    // crashing test.
    crashed.start(QFileInfo("/proc/self/exe").symLinkTarget(),
                  {"--gtest_filter=SettingsWriterProcess.*"});
    ASSERT_TRUE(crashed.waitForFinished(60000));
    ASSERT_EQ(crashed.exitCode(), 3) << "the child did not get the lock";
    // Without a leftover lock file the last check would prove nothing about taking over.
    ASSERT_TRUE(QFileInfo::exists(SettingsStore::fileForKey(kKey) + ".writer"));

    EXPECT_TRUE(SettingsWriter(kKey).isWriter());
}

TEST_F(SettingsWriterTest, AReadOnlyWindowLeavesTheSettingsAsTheyWere) {
    {
        SettingsStore store(kKey);
        store.writeInt("Width", 800);
        ASSERT_TRUE(store.sync());
    }
    SettingsStore::setReadOnly(true);
    {
        SettingsStore store(kKey);
        store.writeInt("Width", 500);
        store.writeString("Language", "German");
        // Ignored writes still count as success: sync() returns true though 500 is not stored.
        EXPECT_TRUE(store.sync());
    } // and nothing at destruction either
    SettingsStore::setReadOnly(false);

    const SettingsStore store(kKey);
    EXPECT_EQ(store.readInt("Width", 0), 800);
    EXPECT_FALSE(store.hasValue("Language"));
}
