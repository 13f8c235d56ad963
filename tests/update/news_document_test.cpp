/*
 * Feeds XML byte strings to readNewsDocument and checks the items, or the lack of a result, that
 * come back. Small helpers turn a calendar date into a day number and unwrap the optional result,
 * so most tests compare plain fields. The cases keep two outcomes apart: a well-formed document
 * without news gives an empty list, while unusable bytes give no value. The rest pin down how
 * lenient the reader is with names, numbers, dates and encodings, and where its size limits lie.
 */
#include "update/news_document.h"

#include "update/day_number.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace update;

namespace {

// Dates in a news document carry no time of day, so the expected day number is taken at local
// midnight.
double date(int y, int m, int d) {
    return toDayNumber(QDateTime(QDate(y, m, d), QTime(0, 0)));
}

// Uses EXPECT because an ASSERT can't be used in a function that returns a value. On failure the
// caller gets an empty list, so tests that index several items check the size first.
NewsItems read(const QByteArray& xml) {
    auto items = readNewsDocument(xml);
    EXPECT_TRUE(items.has_value()) << xml.constData();
    return items ? std::move(*items) : NewsItems{};
}

} // namespace

TEST(NewsDocument, ReadsEveryFieldByLocalNameWithoutRegardToCase) {
    // Prefixes and letter case vary on purpose: n:newslist, m:Program and DAYSSHOW must match by
    // local name alone. The PROGRAM directly under the root belongs to no item and must not leak
    // into one.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<n:News xmlns:n="urn:maker" xmlns:m="urn:other">
  <PROGRAM>quenby</PROGRAM>
  <n:newslist>
    <item>
      <id> 17 </id>
      <m:Program>Quenby</m:Program>
      <DaysDelay>3</DaysDelay><DAYSSHOW>7</DAYSSHOW>
      <DateStart>2012-08-01</DateStart><DateEnd>2012/08/29</DateEnd>
      <MinProgramBuild>900</MinProgramBuild><MaxProgramBuild>1000</MaxProgramBuild>
      <NewsVersion>2</NewsVersion>
      <Headline><English>Big news</English><german>Neuigkeit</german><ENGLISH>second</ENGLISH>
        <russian></russian><!-- c --></Headline>
      <MessageURL><english>http://example.test/news/1.htm</english></MessageURL>
      <ID>99</ID>
    </item>
    <!-- not an item -->
    <other/>
  </n:newslist>
  <NewsList><item><ID>5</ID></item></NewsList>
</n:News>)";
    const NewsItems items = read(xml);
    // The two items are the element item and the empty element other: a child element of the list
    // counts whatever its name, and an XML comment doesn't. The second NewsList is not read,
    // otherwise a third item with ID 5 would appear.
    ASSERT_EQ(items.size(), 2u);
    const TProgramMessage& item = *items[0];
    // The spaces around 17 are trimmed, and the later ID of 99 does not replace the first one.
    EXPECT_EQ(item.ID, 17);
    EXPECT_EQ(item.Program, "Quenby");
    EXPECT_EQ(item.DaysDelay, 3);
    EXPECT_EQ(item.DaysShow, 7);
    EXPECT_EQ(item.DateStart, date(2012, 8, 1));
    EXPECT_EQ(item.DateEnd, date(2012, 8, 29));
    EXPECT_EQ(item.MinProgramBuild, 900);
    EXPECT_EQ(item.MaxProgramBuild, 1000);
    EXPECT_EQ(item.NewsVersion, 2);
    // Four language elements give two pairs: the second ENGLISH is ignored because english is
    // already present, and the empty russian element adds nothing. Language names are kept in
    // lower case.
    ASSERT_EQ(item.Headline.pairs().size(), 2u);
    EXPECT_EQ(item.Headline.pairs()[0].language, "english");
    EXPECT_EQ(item.Headline.pairs()[0].text, "Big news");
    EXPECT_EQ(item.Headline.pairs()[1].language, "german");
    // There is no french text, so textFor falls back to english.
    EXPECT_EQ(item.MessageURL.textFor("french"), "http://example.test/news/1.htm");
    EXPECT_TRUE(item.AdditionalURL.isEmpty());
    EXPECT_FALSE(item.WasReaded);
    EXPECT_FALSE(item.Removed);
    EXPECT_EQ(item.DateNewsFirstShowing, 0);

    // This is the element other. Fields that are absent stay zero or empty rather than making the
    // item invalid.
    const TProgramMessage& bare = *items[1];
    EXPECT_EQ(bare.ID, 0);
    EXPECT_EQ(bare.DateStart, 0);
    EXPECT_TRUE(bare.Headline.isEmpty());
}

// Each text is put into both ID and DateEnd, so one row checks both conversions. A text may suit
// one and not the other: 12 is a number but no date.
TEST(NewsDocument, NumbersAndDatesThatDoNotConvertReadAsZero) {
    struct Case {
        const char* text;
        int number;
        double day;
    };
    // A date is taken from fixed positions, so any separators and a trailing character pass, but a
    // one-digit month does not. February 30 and year 0 don't exist in QDate. A number must be
    // plain decimal and fit an int, which rules out 1e3, 0x10 and 99999999999.
    const Case cases[] = {
        {"2012-08-29", 0, date(2012, 8, 29)},
        {"2012x08y29z", 0, date(2012, 8, 29)},
        {"2012-8-29", 0, 0},
        {"2012-02-30", 0, 0},
        {"0000-01-01", 0, 0},
        {"2012-08", 0, 0},
        {"12", 12, 0},
        {"-4", -4, 0},
        {"1e3", 0, 0},
        {"99999999999", 0, 0},
        {"", 0, 0},
        {"0x10", 0, 0},
    };
    for (const Case& c : cases) {
        const QByteArray xml = QByteArray("<r><NewsList><i><ID>") + c.text + "</ID><DateEnd>" +
                               c.text + "</DateEnd></i></NewsList></r>";
        const NewsItems items = read(xml);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->ID, c.number) << c.text;
        EXPECT_EQ(items[0]->DateEnd, c.day) << c.text;
    }
}

TEST(NewsDocument, WellFormedDocumentWithoutNewsListHasNoItems) {
    // In the last document NewsList is the root itself. The list is looked for below the root, so
    // this one holds no items either.
    for (const QByteArray& xml : {QByteArray("<r/>"), QByteArray("<r><Program>x</Program></r>"),
                                  QByteArray("<NewsList><i><ID>1</ID></i></NewsList>")}) {
        const auto items = readNewsDocument(xml);
        // Having a value matters here: the news model clears its stored news for an empty list but
        // keeps them when there is no value.
        ASSERT_TRUE(items.has_value()) << xml.constData();
        EXPECT_TRUE(items->empty()) << xml.constData();
    }
}

TEST(NewsDocument, TheEncodingComesFromTheDocument) {
    // The literal is split after \xdf because a hex escape takes as many hex digits as follow, and
    // the e of the word would become part of it.
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><NewsList><i>"
                              "<Headline><german>Gr\xfc\xdf"
                              "e</german></Headline></i></NewsList></r>";
    EXPECT_EQ(read(latin1)[0]->Headline.textFor("german"), QString::fromUtf8("Grüße"));

    QByteArray utf16;
    const QString text = QString::fromUtf8("<r><NewsList><i><Headline><russian>Привет"
                                           "</russian></Headline></i></NewsList></r>");
    // The byte order mark ff fe announces little-endian UTF-16. The bytes from utf16() are in the
    // machine's own order, so the two agree on a little-endian machine. Each code unit takes two
    // bytes, hence size() * 2.
    utf16.append("\xff\xfe");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    EXPECT_EQ(read(utf16)[0]->Headline.textFor("russian"), QString::fromUtf8("Привет"));
}

TEST(NewsDocument, BadBytesAreNoNews) {
    // Well-formed, but nested deeper than any news document needs.
    const QByteArray deep = "<r><NewsList><i><Headline>" + QByteArray("<a>").repeated(100000) +
                            QByteArray("</a>").repeated(100000) + "</Headline></i></NewsList></r>";
    QByteArray oversized = "<r><NewsList>";
    // The loop stops only once the size is strictly above the limit, so the document is too large
    // by less than one item before the closing tags are added. It is otherwise well-formed, which
    // leaves size as the sole reason to refuse it.
    while (oversized.size() <= kMaxNewsDocumentBytes)
        oversized += "<i><ID>1</ID></i>";
    oversized += "</NewsList></r>";
    // From b on, each entity repeats the one before it many times. Less than a kilobyte of input
    // would grow to millions of characters if &e; were expanded.
    const QByteArray laughs = R"(<?xml version="1.0"?>
<!DOCTYPE r [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
<!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">]>
<r><NewsList><i><Headline><english>&e;</english></Headline></i></NewsList></r>)";
    // The row with the zero byte passes its length of 8 explicitly, because QByteArray would
    // otherwise stop at the zero and see only the opening tag.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("not xml at all"),
        QByteArray("<r><NewsList><i></NewsList></r>"),
        QByteArray("<r><NewsList/></r><second/>"),
        QByteArray("<r><x:NewsList/></r>"), // undeclared prefix
        QByteArray("<r>\0</r>", 8),
        QByteArray("\xef\xbb\xbf<r>\xff\xfe</r>"),
        deep,
        oversized,
        laughs,
    };
    for (const QByteArray& xml : cases)
        EXPECT_FALSE(readNewsDocument(xml).has_value()) << xml.left(60).constData();
}

TEST(NewsDocument, ExternalEntitiesAreNotFetched) {
    const QByteArray xml = R"(<?xml version="1.0"?>
<!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/passwd">]>
<r><NewsList><i><Headline><english>a&x;b</english></Headline></i></NewsList></r>)";
    const auto items = readNewsDocument(xml);
    // Both refusing the document and dropping the entity are accepted. The test insists only that
    // no text from the local file, recognised by root:, reaches the headline.
    if (items && !items->empty()) {
        EXPECT_FALSE(items->front()->Headline.textFor("english").contains("root:"));
    }
}

TEST(NewsDocument, ItemsPastTheLimitAreLeftOut) {
    QByteArray xml = "<r><NewsList>";
    for (int i = 0; i < kMaxNewsItems + 10; ++i)
        xml += "<i><ID>" + QByteArray::number(i) + "</ID></i>";
    xml += "</NewsList></r>";
    const NewsItems items = read(xml);
    ASSERT_EQ(static_cast<int>(items.size()), kMaxNewsItems);
    // IDs start at 0, so the last one kept is the limit minus one. The first items stay and the
    // ten beyond the limit are dropped without failing the document.
    EXPECT_EQ(items.back()->ID, kMaxNewsItems - 1);
}
