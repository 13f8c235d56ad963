#include "core/tags/id3v2_extra_frames.h"

#include <QSet>

namespace {

constexpr char16_t kCopyright = u'\u00a9';
const QString kFreeform = QStringLiteral("----:");
const QString kMusicBrainzOwner = QStringLiteral("http://musicbrainz.org");

// An MP4 atom's name, "\u00a9" plus three letters for those iTunes marks so.
QString atom(const char* name) {
    return name[0] == '@' ? QChar(kCopyright) + QString::fromLatin1(name + 1)
                          : QString::fromLatin1(name);
}

// The MP4 atoms with a text frame of their own, in the order their frames are written: these,
// the compilation flag, the sort names, then the work and the movement.
struct AtomFrame {
    const char* atom; // '@' stands for the copyright sign
    const char* frame;
};
constexpr AtomFrame kCreditFrames[] = {{"@wrt", "TCOM"}, {"@grp", "TIT1"}, {"cprt", "TCOP"}};
constexpr AtomFrame kSortFrames[] = {
    {"soar", "TSOP"}, {"sonm", "TSOT"}, {"soal", "TSOA"}, {"soaa", "TSO2"}, {"soco", "TSOC"}};

// Freeform items (by name, in any case) with a text frame of their own.
constexpr AtomFrame kFreeformFrames[] = {
    {"ISRC", "TSRC"},     {"LABEL", "TPUB"},     {"MEDIA", "TMED"},
    {"LYRICIST", "TEXT"}, {"CONDUCTOR", "TPE3"}, {"REMIXER", "TPE4"},
    {"SUBTITLE", "TIT3"}, {"LANGUAGE", "TLAN"},  {"initialkey", "TKEY"},
};

// A raw AAC's APE items with a frame of their own.
constexpr AtomFrame kApeFrames[] = {
    {"Composer", "TCOM"}, {"Copyright", "TCOP"}, {"OrigArtist", "TOPE"}};

const char* const kMusicBrainzTrackId = "MusicBrainz Track Id";
// What describes the source's stream, not the music: never copied.
const char* const kStreamItems[] = {"iTunSMPB", "iTunNORM", "Encoding Params"};
// The source's loudness values, which the MP3's own measure replaces.
const QLatin1String kReplayGainPrefix("REPLAYGAIN_");

// ID3v2.3 has no list of values: they go in one text, "/" between them, as taggers write them.
QString joined(const SourceTagItem* item) {
    return item ? item->texts.join(u'/') : QString();
}

// The name of a freeform item "----:mean:name"; empty for any other key.
QString freeformName(const QString& key) {
    if (!key.startsWith(kFreeform))
        return {};
    const qsizetype colon = key.indexOf(u':', kFreeform.size());
    return colon < 0 ? QString() : key.mid(colon + 1);
}

bool isIn(const QString& name, const char* const* names, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString movementNumber(const SourceTags& tags) {
    const QString number = joined(tags.item(atom("@mvi")));
    const QString count = joined(tags.item(atom("@mvc")));
    if (number.isEmpty() || number == u"0")
        return {};
    return count.isEmpty() || count == u"0" ? number : number + u'/' + count;
}

void mp4Frames(const SourceTags& tags, Tmp3Tag2& tag, bool measuredLoudness) {
    for (const AtomFrame& named : kCreditFrames)
        tag.addTextFrame(named.frame, joined(tags.item(atom(named.atom))));
    if (const SourceTagItem* compilation = tags.item(QStringLiteral("cpil"));
        compilation && compilation->texts.value(0) == u"1")
        tag.addTextFrame("TCMP", QStringLiteral("1"));
    for (const AtomFrame& named : kSortFrames)
        tag.addTextFrame(named.frame, joined(tags.item(atom(named.atom))));
    tag.addUserText(QStringLiteral("WORK"), joined(tags.item(atom("@wrk"))));
    tag.addTextFrame("MVNM", joined(tags.item(atom("@mvn"))));
    tag.addTextFrame("MVIN", movementNumber(tags));

    // The freeform items, found by name whatever their mean.
    QSet<const SourceTagItem*> taken;
    auto freeform = [&](const char* name) -> const SourceTagItem* {
        for (const SourceTagItem& item : tags.items) {
            if (freeformName(item.key).compare(QLatin1String(name), Qt::CaseInsensitive) == 0 &&
                !taken.contains(&item)) {
                taken.insert(&item);
                return &item;
            }
        }
        return nullptr;
    };
    if (const SourceTagItem* track = freeform(kMusicBrainzTrackId)) {
        const QByteArray id =
            track->texts.isEmpty() ? track->data.value(0) : track->texts.front().toUtf8();
        tag.addUniqueFileId(kMusicBrainzOwner, id);
    }
    for (const AtomFrame& named : kFreeformFrames)
        tag.addTextFrame(named.frame, joined(freeform(named.atom)));
    for (const SourceTagItem& item : tags.items) {
        const QString name = freeformName(item.key);
        if (name.isEmpty() || taken.contains(&item) ||
            isIn(name, kStreamItems, std::size(kStreamItems)) ||
            (measuredLoudness && name.startsWith(kReplayGainPrefix, Qt::CaseInsensitive)))
            continue;
        // A binary value has no text to show; it is left out.
        tag.addUserText(name, item.texts.join(u'/'));
    }
}

} // namespace

void AddExtraId3v2Frames(const SourceTags& tags, Tmp3Tag2& tag, bool measuredLoudness) {
    if (tags.origin == TagOrigin::Mp4) {
        mp4Frames(tags, tag, measuredLoudness);
    } else if (tags.origin == TagOrigin::RawAac) {
        for (const AtomFrame& named : kApeFrames)
            tag.addTextFrame(named.frame, joined(tags.item(QLatin1String(named.atom))));
    }
}
