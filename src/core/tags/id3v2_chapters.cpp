/*
 * Turns a chapter list into ID3v2 frames: CTOC tables naming the chapters, then one CHAP frame for
 * each. The ids tie them together, so both use the same chapterIds.
 */
#include "core/tags/id3v2_chapters.h"

#include "core/tags/id3v2_frame.h"
#include "core/tags/tag_text.h"
#include "core/util/codepage.h"

#include <QStringList>

#include <algorithm>

namespace {

// A CTOC frame stores its entry count in one byte.
constexpr qsizetype kMaxEntries = 255;
constexpr std::uint8_t kTopLevel = 0x02;
constexpr std::uint8_t kOrdered = 0x01;
// "No byte offset given": players use the times.
constexpr std::uint32_t kNoOffset = 0xFFFFFFFF;

// The first data byte names the encoding: 1 is UTF-16, which needs the FF FE byte order mark, and
// 0 is single-byte text.
QByteArray titleFrame(const QString& title, bool unicode) {
    QByteArray data(1, char(unicode ? 1 : 0));
    data += unicode ? QByteArray("\xFF\xFE", 2) + tagtext::encodeUtf16Le(title)
                    : codepage::toLegacy(title);
    QByteArray frame;
    id3v2::appendFrame(frame, "TIT2", data);
    return frame;
}

QByteArray elementId(const QString& id) {
    return id.toLatin1() + '\0';
}

void appendToc(QByteArray& out, const QString& id, std::uint8_t flags,
               const QStringList& children) {
    QByteArray data = elementId(id);
    data.append(char(flags));
    data.append(char(children.size()));
    for (const QString& child : children)
        data += elementId(child);
    id3v2::appendFrame(out, "CTOC", data);
}

} // namespace

QByteArray ChapterFrames(const std::vector<ChapterMark>& chapters, bool unicode) {
    QByteArray out;
    if (chapters.empty())
        return out;
    QStringList chapterIds;
    for (std::size_t i = 0; i < chapters.size(); ++i)
        chapterIds << QStringLiteral("chp%1").arg(i);

    if (chapterIds.size() <= kMaxEntries) {
        appendToc(out, QStringLiteral("toc"), kTopLevel | kOrdered, chapterIds);
    } else {
        QStringList tables;
        QByteArray subTables;
        // More chapters than one table holds get a second level: 600 become toc0 and toc1 with 255
        // each and toc2 with 90. The subtables are collected apart because the top table, which
        // needs their ids, is written before them.
        for (qsizetype first = 0; first < chapterIds.size(); first += kMaxEntries) {
            tables << QStringLiteral("toc%1").arg(tables.size());
            appendToc(subTables, tables.last(), kOrdered, chapterIds.mid(first, kMaxEntries));
        }
        appendToc(out, QStringLiteral("toc"), kTopLevel | kOrdered, tables);
        out += subTables;
    }
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        const ChapterMark& chapter = chapters[i];
        QByteArray data = elementId(chapterIds[qsizetype(i)]);
        data += id3v2::be32(chapter.startMs);
        // Keeps the end from lying before the start: start 5000 with end 0 is written as 5000 to
        // 5000.
        data += id3v2::be32(std::max(chapter.startMs, chapter.endMs));
        data += id3v2::be32(kNoOffset);
        data += id3v2::be32(kNoOffset);
        // The title is a complete TIT2 frame nested inside the CHAP data.
        data += titleFrame(chapter.title, unicode);
        id3v2::appendFrame(out, "CHAP", data);
    }
    return out;
}
