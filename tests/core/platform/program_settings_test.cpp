/*
 * Checks that the server address and the legacy code page follow the stored settings. One store
 * writes the values and is gone before another reads them. The code page in use lives outside the
 * stores and changes when the setting is applied.
 */
#include "core/platform/program_settings.h"

#include "core/util/codepage.h"
#include "scoped_env.h"
#include "test_support.h"

#include <QFile>

TEST(ProgramSettings, CodePageAndServerComeFromTheSettingsWithTheirDefaults) {
    testsupport::ScratchDir scratch;
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(scratch.path()));
    {
        platform::SettingsStore settings(platform::kProgramSettingsKey);
        EXPECT_EQ(platform::serverUrl(settings), "http://www.quenby.example");
        settings.writeString("CodePage", "windows-1250");
        settings.writeString("ServerURL", "http://127.0.0.1:8080/");
    }
    const platform::SettingsStore settings(platform::kProgramSettingsKey);
    // The slash at the end of the stored address is dropped.
    EXPECT_EQ(platform::serverUrl(settings), "http://127.0.0.1:8080");
    platform::applyCodePageSetting(settings);
    EXPECT_EQ(codepage::legacyCodePage(), "windows-1250");
    // Ł is 0xA3 in Windows-1250 and has no place in Windows-1252.
    EXPECT_EQ(codepage::toLegacy(QString::fromUtf8("Ł")), QByteArray("\xa3"));

    // Applying the settings without a stored code page has to replace the one set above, not leave
    // it.
    platform::SettingsStore cleared(platform::kProgramSettingsKey);
    cleared.deleteValue("CodePage");
    platform::applyCodePageSetting(cleared);
    EXPECT_NE(codepage::legacyCodePage(), "windows-1250");
}
