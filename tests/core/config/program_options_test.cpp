/*
 * Checks how program options are read from and written to the settings store, and how a change of
 * sample rate moves the bitrate. The fixture points the configuration folder at a scratch
 * directory, so the store objects its helpers open one after another share just what was written
 * there. One test plants raw text and compares the loaded options with expected ones. Another
 * saves options, looks at the stored text and loads them back. The last works on an options object
 * in memory and needs no store.
 */
#include "core/config/program_options.h"

#include "core/platform/program_settings.h"
#include "qt_printers.h"
#include "scoped_env.h"
#include "test_support.h"

#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

using options::ProgramOptions;

namespace {

// The settings file of a scratch configuration folder, written and read through the store.
class ProgramOptionsFile : public ::testing::Test {
protected:
    // Writes raw text straight to the store, past ProgramOptions::write, so that a test can plant
    // values a save would not produce, such as "fast" for a bitrate. Keys not in the map keep what
    // they held.
    void store(const QMap<QString, QString>& values) {
        platform::SettingsStore settings(platform::kProgramSettingsKey);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.writeString(it.key(), it.value());
    }
    ProgramOptions load() const {
        const platform::SettingsStore settings(platform::kProgramSettingsKey);
        return ProgramOptions::read(settings);
    }
    void save(const ProgramOptions& o) {
        platform::SettingsStore settings(platform::kProgramSettingsKey);
        o.write(settings);
    }
    QString stored(const QString& name) const {
        return platform::SettingsStore(platform::kProgramSettingsKey).readString(name, "<none>");
    }

    // Must be declared before config, whose initializer uses its path: members are built in this
    // order and destroyed in reverse, so the folder outlives the variable that points to it.
    testsupport::ScratchDir scratch;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", QFile::encodeName(scratch.path())};
};

// Sets the fields directly instead of through setSampleRate and setBitrate, so an expected value
// is exactly what the case states and is not corrected on the way.
ProgramOptions with(int freq, Mp3Mode mode, int bitrate) {
    ProgramOptions o;
    o.conversion.mp3.sampleRate = freq;
    o.conversion.mp3.mode = mode;
    o.conversion.mp3.bitrate = bitrate;
    return o;
}

} // namespace

TEST_F(ProgramOptionsFile, StoredValuesGiveTheDefaultsOrTheNearestOfferedValues) {
    struct Case {
        const char* what;
        QMap<QString, QString> values;
        ProgramOptions expected;
    };
    ProgramOptions switchesOff = with(44100, Mp3Mode::Stereo, 128);
    // AutoClear is not in this chain because it is off by default; the case stores "0" for it all
    // the same.
    switchesOff.resetStatus = switchesOff.showFinishMessage = switchesOff.conversion.unicodeTags =
        switchesOff.conversion.allTags = false;
    ProgramOptions autoClear;
    autoClear.autoClear = true;
    ProgramOptions library;
    library.keepFolderTree = false;
    library.existingOutput = ExistingOutput::Skip;
    library.nameFromTags = true;
    library.namePattern = "{artist}/{title}";
    library.copyFolderPictures = true;
    // The pattern keeps its default here, which is what an empty stored pattern must load as.
    ProgramOptions fromTags;
    fromTags.nameFromTags = true;
    ProgramOptions neverPortable;
    neverPortable.portableNames = PortableNames::Never;

    // A bitrate that reads as a number moves to an offered one: at 44100 Hz 250 goes down to 224,
    // and 20, with nothing below it, goes up to 32. Text that is no number, or 99999999999, which
    // does not fit in 32 bits, gives the default 128 instead. An unlisted sample rate becomes
    // 44100 and leaves the bitrate at 320.
    const Case cases[] = {
        {"nothing stored", {}, ProgramOptions{}},
        {"320 at 22050 Hz",
         {{"mp3-freq", "22050"}, {"mp3-bitrate", "320"}},
         with(22050, Mp3Mode::Stereo, 160)},
        {"bitrate not a number", {{"mp3-bitrate", "fast"}}, with(44100, Mp3Mode::Stereo, 128)},
        {"bitrate with a blank", {{"mp3-bitrate", " 64"}}, with(44100, Mp3Mode::Stereo, 128)},
        {"bitrate below the list", {{"mp3-bitrate", "20"}}, with(44100, Mp3Mode::Stereo, 32)},
        {"bitrate between two", {{"mp3-bitrate", "250"}}, with(44100, Mp3Mode::Stereo, 224)},
        {"bitrate far above", {{"mp3-bitrate", "99999999999"}}, with(44100, Mp3Mode::Stereo, 128)},
        {"negative bitrate",
         {{"mp3-freq", "8000"}, {"mp3-bitrate", "-5"}},
         with(8000, Mp3Mode::Stereo, 8)},
        {"lowest rate and bitrate",
         {{"mp3-freq", "8000"}, {"mp3-bitrate", "8"}},
         with(8000, Mp3Mode::Stereo, 8)},
        {"mono in lower case", {{"mp3-mode", "mono"}}, with(44100, Mp3Mode::Stereo, 128)},
        {"Mono",
         {{"mp3-mode", "Mono"}, {"mp3-freq", "48000"}, {"mp3-bitrate", "320"}},
         with(48000, Mp3Mode::Mono, 320)},
        {"rate not listed",
         {{"mp3-freq", "96000"}, {"mp3-bitrate", "320"}},
         with(44100, Mp3Mode::Stereo, 320)},
        {"rate not exactly a listed text",
         {{"mp3-freq", "22050.0"}, {"mp3-bitrate", "320"}},
         with(44100, Mp3Mode::Stereo, 320)},
        {"switches off",
         {{"ResetStatus", "0"},
          {"ShowMessage", "0"},
          {"SaveUnicodeTag", "0"},
          {"AutoClear", "0"},
          {"CopyAllTags", "0"}},
         switchesOff},
        {"switches not numbers",
         {{"ResetStatus", "no"},
          {"AutoClear", "yes"},
          {"ShowMessage", ""},
          {"SaveUnicodeTag", "x"},
          {"CopyAllTags", "no"}},
         ProgramOptions{}},
        {"any number but 0 is on", {{"AutoClear", "-2"}}, autoClear},
        {"library choices",
         {{"KeepFolders", "0"},
          {"ExistingOutput", "1"},
          {"NameFromTags", "1"},
          {"NamePattern", "{artist}/{title}"},
          {"CopyCovers", "1"}},
         library},
        {"existing output not a choice", {{"ExistingOutput", "4"}}, ProgramOptions{}},
        {"portable names never", {{"PortableNames", "2"}}, neverPortable},
        {"portable names not a choice", {{"PortableNames", "-1"}}, ProgramOptions{}},
        {"an empty pattern is the offered one",
         {{"NameFromTags", "1"}, {"NamePattern", ""}},
         fromTags},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one scratch folder and store() adds keys without removing others, so
        // without this a case would also load what the one before it left.
        platform::SettingsStore(platform::kProgramSettingsKey).clear();
        store(c.values);
        const ProgramOptions o = load();
        EXPECT_EQ(o.resetStatus, c.expected.resetStatus);
        EXPECT_EQ(o.autoClear, c.expected.autoClear);
        EXPECT_EQ(o.showFinishMessage, c.expected.showFinishMessage);
        EXPECT_EQ(o.conversion.unicodeTags, c.expected.conversion.unicodeTags);
        EXPECT_EQ(o.conversion.allTags, c.expected.conversion.allTags);
        EXPECT_EQ(o.conversion.mp3, c.expected.conversion.mp3);
        // The library choices are compared through the destination options built from them. Format
        // and folder are the same on both sides, so a difference can come only from the loaded
        // options.
        EXPECT_TRUE(o.destinationOptions(OutputFormat::Wav, "/out") ==
                    c.expected.destinationOptions(OutputFormat::Wav, "/out"));
    }
}

TEST_F(ProgramOptionsFile, SavedInTheirStoredFormsAndReadBack) {
    // Nothing is stored yet, so this saves the defaults and shows that a save writes keys that
    // were absent before.
    save(load());
    EXPECT_EQ(stored("ResetStatus"), "1");
    EXPECT_EQ(stored("AutoClear"), "0");
    EXPECT_EQ(stored("ShowMessage"), "1");
    EXPECT_EQ(stored("SaveUnicodeTag"), "1");
    EXPECT_EQ(stored("mp3-freq"), "44100");
    EXPECT_EQ(stored("mp3-mode"), "Stereo");
    EXPECT_EQ(stored("mp3-bitrate"), "128");
    EXPECT_EQ(stored("KeepFolders"), "1");
    EXPECT_EQ(stored("ExistingOutput"), "0");
    EXPECT_EQ(stored("NameFromTags"), "0");
    EXPECT_EQ(stored("NamePattern"), "{albumartist}/{album}/{track:02} {title}");
    EXPECT_EQ(stored("CopyCovers"), "0");
    EXPECT_EQ(stored("PortableNames"), "0");
    EXPECT_EQ(stored("mp3-gapless"), "0");
    EXPECT_EQ(stored("mp3-replaygain"), "0");
    EXPECT_EQ(stored("CopyAllTags"), "1");

    // What was loaded corrected is saved corrected.
    store({{"mp3-freq", "22050"}, {"mp3-bitrate", "320"}, {"mp3-mode", "mono"}});
    save(load());
    EXPECT_EQ(stored("mp3-bitrate"), "160");
    EXPECT_EQ(stored("mp3-mode"), "Stereo");

    // Loading corrects what is not offered, so the round trip below holds only for a combination
    // that needs no correction, such as 24 kbit/s at 11025 Hz.
    ProgramOptions changed = with(11025, Mp3Mode::Mono, 24);
    changed.resetStatus = false;
    changed.autoClear = true;
    changed.existingOutput = ExistingOutput::KeepBoth;
    changed.namePattern = "{album}/{title}";
    changed.portableNames = PortableNames::Always;
    changed.conversion.mp3.gapless = true;
    changed.conversion.mp3.replayGain = ReplayGain::Track;
    changed.conversion.allTags = false;
    save(changed);
    // Choices are stored as numbers: renumbering them would change the meaning of settings already
    // saved.
    EXPECT_EQ(stored("mp3-gapless"), "1");
    EXPECT_EQ(stored("mp3-replaygain"), "1");
    EXPECT_EQ(stored("ExistingOutput"), "2");
    EXPECT_EQ(stored("PortableNames"), "1");
    EXPECT_EQ(stored("CopyAllTags"), "0");
    EXPECT_EQ(stored("ResetStatus"), "0");
    EXPECT_EQ(stored("AutoClear"), "1");
    EXPECT_EQ(stored("mp3-mode"), "Mono");
    EXPECT_EQ(load(), changed);

    changed.conversion.mp3.replayGain = ReplayGain::Album;
    save(changed);
    EXPECT_EQ(stored("mp3-replaygain"), "2");
    EXPECT_EQ(load(), changed);
}

TEST(ProgramOptions, ChangingTheSampleRateKeepsTheBitrateOrTakesTheNextLower) {
    ProgramOptions o;
    ASSERT_TRUE(o.setSampleRate(8000));
    EXPECT_EQ(o.conversion.mp3.bitrate, 128);
    ASSERT_TRUE(o.setSampleRate(44100));
    EXPECT_EQ(o.conversion.mp3.bitrate, 128);

    o.setBitrate(320);
    o.setSampleRate(22050);
    EXPECT_EQ(o.conversion.mp3.bitrate, 160);
    // 24 is below everything offered at 44100 Hz, so there is no next lower bitrate to take and
    // the lowest, 32, is used.
    o.setBitrate(24);
    o.setSampleRate(44100);
    EXPECT_EQ(o.conversion.mp3.bitrate, 32);
    o.setBitrate(144); // not offered at 44100 Hz
    EXPECT_EQ(o.conversion.mp3.bitrate, 128);

    // A refused rate returns false and leaves the current one in place.
    EXPECT_FALSE(o.setSampleRate(96000));
    EXPECT_EQ(o.conversion.mp3.sampleRate, 44100);
}
