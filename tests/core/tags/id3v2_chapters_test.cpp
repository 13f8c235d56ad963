// Chapter frames added behind a tag's frames, read back by mutagen.
#include "tag_test_support.h"

#include "core/tags/id3v2_append.h"
#include "core/tags/id3v2_chapters.h"
#include "core/tags/id3v2_header.h"
#include "core/tags/mp3tag2.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using testsupport::readFile;
using testsupport::ScratchDir;

namespace {

// Prints the tag as JSON: the title, each table as its flags and child identifiers, and each
// chapter as start, end and the title from its embedded TIT2 frame. Reading with mutagen keeps the
// check independent of the code that wrote the frames.
const char* kDumpToc = R"(
import sys, json
from mutagen.id3 import ID3
t = ID3(sys.argv[1])
tocs = {c.element_id: [int(c.flags), list(c.child_element_ids)] for c in t.getall("CTOC")}
chaps = {c.element_id: [c.start_time, c.end_time, str(c.sub_frames["TIT2"].text[0])]
         for c in t.getall("CHAP")}
print(json.dumps({"title": str(t["TIT2"].text[0]), "toc": tocs, "chap": chaps}))
)";

// Gives the offset of the first byte behind the tag, or 0 if the file has no tag and starts with
// audio.
qint64 audioStart(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const auto header = readId3v2Header(file, 0);
    return header ? header->totalSize() : 0;
}

} // namespace

// A few chapters fit the padding the tag writer leaves; a long book's table does not, and
// needs sub-tables as one table lists at most 255 chapters.
TEST(Id3v2Chapters, MutagenReadsTheTableAndChaptersInPaddingOrInARewrittenTag) {
    ScratchDir dir;
    // The second row crosses two limits at once: 300 chapters exceed both the spare room of the
    // tag and the 255 entries of a single table.
    const struct {
        int chapters;
        bool unicode;
        bool fitsPadding;
    } cases[] = {{3, true, true}, {300, false, false}};
    for (const auto& c : cases) {
        const QString path = tagtest::freshMp3(dir.file("book.mp3"));
        Tmp3Tag2 tag;
        tag.setFileName(path);
        tag.setTitle(QStringLiteral("The Book"));
        tag.setEncodeType(c.unicode ? ctUTF16WithBOM : ctAnsi);
        tag.SaveTag();
        ASSERT_TRUE(tag.Error().isEmpty()) << tag.Error().toStdString();
        const QByteArray before = readFile(path);
        const qint64 audioBefore = audioStart(path);

        // Times are in milliseconds, and each chapter ends where the next begins: the third runs
        // from 2000 to 3000.
        std::vector<ChapterMark> marks;
        for (int i = 0; i < c.chapters; ++i)
            marks.push_back({QStringLiteral("Chapter %1").arg(i + 1), std::uint32_t(i * 1000),
                             std::uint32_t(i * 1000 + 1000)});
        QString error;
        ASSERT_TRUE(AppendId3v2Frames(path, ChapterFrames(marks, c.unicode), &error))
            << error.toStdString();

        const QByteArray after = readFile(path);
        // Compares two truth values: the size must stay the same if the frames fit the padding,
        // and must change if they do not.
        EXPECT_EQ(after.size() == before.size(), c.fitsPadding) << c.chapters;
        // The offset is worked out afresh for the new file, as a rewritten tag pushes the audio
        // back.
        EXPECT_TRUE(after.mid(audioStart(path)) == before.mid(audioBefore)) << "audio unchanged";
        const QJsonObject read =
            QJsonDocument::fromJson(tagtest::mutagen(kDumpToc, {path})).object();
        EXPECT_EQ(read["title"].toString(), "The Book");
        const QJsonObject chaps = read["chap"].toObject();
        ASSERT_EQ(chaps.size(), c.chapters);
        // Identifiers count from 0 and titles from 1, so with 300 chapters chp299 is "Chapter
        // 300", from 299000 to 300000.
        const QJsonArray last = chaps[QStringLiteral("chp%1").arg(c.chapters - 1)].toArray();
        EXPECT_EQ(last[0].toInt(), (c.chapters - 1) * 1000);
        EXPECT_EQ(last[1].toInt(), c.chapters * 1000);
        EXPECT_EQ(last[2].toString(), QStringLiteral("Chapter %1").arg(c.chapters));

        // Every chapter is reachable from the top table, in order.
        const QJsonObject tocs = read["toc"].toObject();
        QStringList listed;
        const QJsonArray top = tocs["toc"].toArray();
        // Bit 0 of the flags means ordered and bit 1 top level; both must be set.
        EXPECT_EQ(top[0].toInt() & 3, 3) << "top level, ordered";
        for (const QJsonValue child : top[1].toArray()) {
            // A child that is itself a table is replaced by its own children, one level deep. With
            // 3 chapters the top table may list them directly, with 300 it cannot.
            if (tocs.contains(child.toString())) {
                for (const QJsonValue grandChild : tocs[child.toString()].toArray()[1].toArray())
                    listed << grandChild.toString();
            } else {
                listed << child.toString();
            }
        }
        // Has to be an ASSERT: first() and last() need a list that is not empty.
        ASSERT_EQ(listed.size(), c.chapters);
        EXPECT_EQ(listed.first(), "chp0");
        EXPECT_EQ(listed.last(), QStringLiteral("chp%1").arg(c.chapters - 1));
    }
}
