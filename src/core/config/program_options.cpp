/*
 * Fills a default ProgramOptions from the settings store and writes it back under the same keys,
 * checking stored rates, bitrates and numeric choices on the way in. The sample rate has to be
 * settled before the bitrate, because the bitrate is fitted to the list offered at the current
 * rate; read() and setSampleRate() both keep that order. A conversion run takes its destination
 * rule and its number of workers from here.
 */
#include "core/config/program_options.h"

#include "core/platform/settings_store.h"
#include "core/util/string_utils.h"

#include <algorithm>
#include <thread>

namespace options {

namespace {

// read() and write() share these names. Renaming one leaves the value stored under the old name
// unread, and the default takes its place.
const QString kResetStatus = QStringLiteral("ResetStatus");
const QString kAutoClear = QStringLiteral("AutoClear");
const QString kShowMessage = QStringLiteral("ShowMessage");
const QString kSaveUnicodeTag = QStringLiteral("SaveUnicodeTag");
const QString kMp3Freq = QStringLiteral("mp3-freq");
const QString kMp3Mode = QStringLiteral("mp3-mode");
const QString kMp3Bitrate = QStringLiteral("mp3-bitrate");
const QString kMp3Gapless = QStringLiteral("mp3-gapless");
const QString kMp3ReplayGain = QStringLiteral("mp3-replaygain");
const QString kFilesAtOnce = QStringLiteral("FilesAtOnce");
const QString kBookChapters = QStringLiteral("BookChapters");
const QString kKeepFolders = QStringLiteral("KeepFolders");
const QString kExistingOutput = QStringLiteral("ExistingOutput");
const QString kNameFromTags = QStringLiteral("NameFromTags");
const QString kNamePattern = QStringLiteral("NamePattern");
const QString kCopyCovers = QStringLiteral("CopyCovers");
const QString kPortableNames = QStringLiteral("PortableNames");
const QString kCopyAllTags = QStringLiteral("CopyAllTags");

} // namespace

const QList<int>& mp3SampleRates() {
    static const QList<int> rates{48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
    return rates;
}

// Both lists must stay non-empty and in falling order: nearestBitrate() returns the first entry
// that fits and takes the last one for the lowest.
QList<int> mp3Bitrates(int sampleRate) {
    if (sampleRate >= 32000)
        return {320, 256, 224, 192, 160, 128, 112, 96, 80, 64, 56, 48, 40, 32};
    return {160, 144, 128, 112, 96, 80, 64, 56, 48, 40, 32, 24, 16, 8};
}

// Rounds down even where a higher entry is closer: with the list for 44100 Hz, 111 gives 96, not
// 112.
int nearestBitrate(const QList<int>& offered, int wanted) {
    for (const int bitrate : offered) {
        if (bitrate <= wanted)
            return bitrate;
    }
    // Reached when every entry is above the wanted one (8 at 44100 Hz gives 32). An empty list has
    // no last(), so the wanted value goes back unchanged.
    return offered.isEmpty() ? wanted : offered.last();
}

QString mp3ModeText(Mp3Mode mode) {
    return mode == Mp3Mode::Mono ? QStringLiteral("Mono") : QStringLiteral("Stereo");
}

bool ProgramOptions::setSampleRate(int rate) {
    if (!mp3SampleRates().contains(rate))
        return false;
    conversion.mp3.sampleRate = rate;
    // Fits the bitrate to the new rate's list: 320 at 44100 Hz becomes 160 at 22050 Hz. The
    // earlier value is not remembered, so going back to 44100 Hz leaves 160.
    setBitrate(conversion.mp3.bitrate);
    return true;
}

void ProgramOptions::setBitrate(int wanted) {
    conversion.mp3.bitrate = nearestBitrate(mp3Bitrates(conversion.mp3.sampleRate), wanted);
}

// The members' initial values double as the fallbacks passed to the store, so a default is changed
// in the struct and not here.
ProgramOptions ProgramOptions::read(const platform::SettingsStore& settings) {
    ProgramOptions o;
    o.resetStatus = settings.readBool(kResetStatus, o.resetStatus);
    o.autoClear = settings.readBool(kAutoClear, o.autoClear);
    o.showFinishMessage = settings.readBool(kShowMessage, o.showFinishMessage);
    o.conversion.unicodeTags = settings.readBool(kSaveUnicodeTag, o.conversion.unicodeTags);

    // The rate is taken only when it is one of the listed texts exactly.
    const QString freq = settings.readString(kMp3Freq);
    for (const int rate : mp3SampleRates()) {
        if (freq == QString::number(rate))
            o.conversion.mp3.sampleRate = rate;
    }
    // Only the exact text "Mono" selects mono; a missing or differently spelt value gives stereo.
    o.conversion.mp3.mode = settings.readString(kMp3Mode) == mp3ModeText(Mp3Mode::Mono)
                                ? Mp3Mode::Mono
                                : Mp3Mode::Stereo;
    // Has to follow the sample rate above, whose list it uses: a stored 320 beside 22050 Hz
    // becomes 160. Text that is no number starts from kDefaultBitrate, which is fitted in the same
    // way.
    o.setBitrate(parseDecimal(settings.readString(kMp3Bitrate)).value_or(kDefaultBitrate));
    // A count beyond this machine's cores (settings brought from a larger one) means all of them.
    const int atOnce = settings.readInt(kFilesAtOnce, 0);
    // With 8 cores, -1 gives 0 and 12 gives 8. The lowered count is also what a later write()
    // stores.
    o.filesAtOnce = atOnce <= 0 ? 0 : std::min(atOnce, processorCores());
    // Anything but a known choice keeps the chapters.
    const int chapters = settings.readInt(kBookChapters, 0);
    // The number is compared before the cast, so ChapterHandling never holds a value without a
    // name. The other choices below are read in the same way.
    if (chapters == int(ChapterHandling::Split) || chapters == int(ChapterHandling::None))
        o.conversion.chapters = ChapterHandling(chapters);
    o.keepFolderTree = settings.readBool(kKeepFolders, o.keepFolderTree);
    // Anything but a known choice replaces, as the program did before there was a choice.
    const int existing = settings.readInt(kExistingOutput, 0);
    if (existing == int(ExistingOutput::Skip) || existing == int(ExistingOutput::KeepBoth) ||
        existing == int(ExistingOutput::Update))
        o.existingOutput = ExistingOutput(existing);
    o.nameFromTags = settings.readBool(kNameFromTags, o.nameFromTags);
    // An empty pattern is no pattern: the offered one comes back.
    const QString pattern = settings.readString(kNamePattern);
    if (!pattern.isEmpty())
        o.namePattern = pattern;
    o.copyFolderPictures = settings.readBool(kCopyCovers, o.copyFolderPictures);
    // Anything but a known choice is automatic.
    const int portable = settings.readInt(kPortableNames, 0);
    if (portable == int(PortableNames::Always) || portable == int(PortableNames::Never))
        o.portableNames = PortableNames(portable);
    o.conversion.mp3.gapless = settings.readBool(kMp3Gapless, o.conversion.mp3.gapless);
    // Anything but a known choice writes no loudness values.
    const int gain = settings.readInt(kMp3ReplayGain, 0);
    if (gain == int(ReplayGain::Track) || gain == int(ReplayGain::Album))
        o.conversion.mp3.replayGain = ReplayGain(gain);
    o.conversion.allTags = settings.readBool(kCopyAllTags, o.conversion.allTags);
    return o;
}

void ProgramOptions::write(platform::SettingsStore& settings) const {
    settings.writeBool(kResetStatus, resetStatus);
    settings.writeBool(kAutoClear, autoClear);
    settings.writeBool(kShowMessage, showFinishMessage);
    settings.writeBool(kSaveUnicodeTag, conversion.unicodeTags);
    // QString::number is also the form read() compares with, so a rate written here is recognised
    // again.
    settings.writeString(kMp3Freq, QString::number(conversion.mp3.sampleRate));
    settings.writeString(kMp3Mode, mp3ModeText(conversion.mp3.mode));
    settings.writeString(kMp3Bitrate, QString::number(conversion.mp3.bitrate));
    settings.writeInt(kFilesAtOnce, filesAtOnce);
    settings.writeInt(kBookChapters, int(conversion.chapters));
    settings.writeBool(kKeepFolders, keepFolderTree);
    settings.writeInt(kExistingOutput, int(existingOutput));
    settings.writeBool(kNameFromTags, nameFromTags);
    settings.writeString(kNamePattern, namePattern);
    settings.writeBool(kCopyCovers, copyFolderPictures);
    settings.writeInt(kPortableNames, int(portableNames));
    settings.writeBool(kMp3Gapless, conversion.mp3.gapless);
    settings.writeInt(kMp3ReplayGain, int(conversion.mp3.replayGain));
    settings.writeBool(kCopyAllTags, conversion.allTags);
}

DestinationOptions ProgramOptions::destinationOptions(OutputFormat format,
                                                      const QString& outputFolder) const {
    DestinationOptions destinations;
    destinations.format = format;
    destinations.outputFolder = outputFolder;
    destinations.keepFolderTree = keepFolderTree;
    destinations.existing = existingOutput;
    // While names from tags are off the run gets an empty pattern; the user's own stays in
    // namePattern and is still saved.
    destinations.namePattern = nameFromTags ? namePattern : QString();
    destinations.copyFolderPictures = copyFolderPictures;
    destinations.portableNames = portableNames;
    return destinations;
}

int processorCores() {
    // hardware_concurrency() may return 0 when the number cannot be found out; without the floor
    // of 1 a run would get no workers.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

int workersFor(int filesAtOnce) {
    // Limited here as well as in read(), since filesAtOnce is a plain member that can be set
    // directly. With 8 cores, 0 gives 8, 3 gives 3 and 20 gives 8.
    return filesAtOnce <= 0 ? processorCores() : std::min(filesAtOnce, processorCores());
}

} // namespace options
