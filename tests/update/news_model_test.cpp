/*
 * Drives TProgramMessages through its whole cycle: LoadNews takes a document, marks are set on the
 * items, SaveAll writes them to the settings, and a later load or a second model picks them up
 * again. Time comes from a clock the tests set by hand, and the settings live in a scratch
 * directory, so nothing depends on the real date or the user's configuration. The order of calls
 * matters: LoadNews carries old marks over and drops the stored items, and SaveAll writes the new
 * list and stamps when an item was first showing.
 */
#include "update/news_model.h"

#include "core/platform/settings_store.h"
#include "update/day_number.h"
#include "update/news_store.h"

#include "qt_printers.h"
#include "scoped_env.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace update;
using platform::SettingsStore;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

namespace {

const QString kKey = QStringLiteral("Software\\Velmora\\QuenbyApp");
// The news sit in a subkey of the program's own key, so dropping them must leave the other program
// settings alone.
const QString kNewsKey = QStringLiteral("Software\\Velmora\\QuenbyApp\\Update news");

double at(int y, int m, int d, int h = 0, int min = 0) {
    return toDayNumber(QDateTime(QDate(y, m, d), QTime(h, min)));
}

// Supplies the two numbers that items are measured against: MinProgramBuild and MaxProgramBuild
// against build, NewsVersion against component. The rule tests use values just around 1000 and 1.
struct Owner : TProgramNewsOwner {
    int build = 1000;
    int component = 1;
    int CurrentInternalVersion() const override { return build; }
    int ComponentVersion() const override { return component; }
};

// The headline has an English default because an item without a usable headline is hidden, which
// would spoil tests about other rules. The fields and headline are inserted as raw XML without
// escaping.
QByteArray item(int id, const QByteArray& fields,
                const QByteArray& headline = "<english>Headline</english>") {
    return "<item><ID>" + QByteArray::number(id) + "</ID><Headline>" + headline + "</Headline>" +
           fields + "</item>";
}

QByteArray document(const QByteArray& items) {
    return "<?xml version=\"1.0\"?><news><NewsList>" + items + "</NewsList></news>";
}

class NewsModelTest : public ::testing::Test {
protected:
    NewsModelTest() {
        // The lambda reads now_ at each call, so a test moves time just by assigning to it, with
        // no need to reload the model.
        news_.setClock([this] { return now_; });
    }

    // VisibleItem counts among visible items only, so its index is not the one item() takes. Below
    // VisibleCount it returns an item, beyond that a null pointer.
    QList<int> visibleIds() const {
        QList<int> ids;
        for (int i = 0; i < news_.VisibleCount(); ++i)
            ids.append(news_.VisibleItem(i)->ID);
        return ids;
    }

    ScratchDir config_;
    // Members are built in order: the directory must exist before the variable points to it, and
    // both must come before news_, so that the model works on scratch settings. Destruction runs
    // the other way round.
    ScopedEnv configEnv_{"XDG_CONFIG_HOME", config_.path().toLocal8Bit()};
    Owner owner_;
    double now_ = at(2012, 8, 20, 12);
    TProgramMessages news_{&owner_, kKey, "English"};
};

} // namespace

TEST_F(NewsModelTest, VisibilityFollowsEveryRuleWithTheClock) {
    struct Case {
        const char* what;
        QByteArray fields;
        double now;
        bool visible;
    };
    const double noon = at(2012, 8, 20, 12);
    // The date window includes its start and excludes its end: an end of August 29 still shows at
    // 23:59 on the 28th and is gone at midnight. Both build limits are inclusive. DaysDelay has no
    // effect while no first start is stored.
    const Case cases[] = {
        {"no rules", "", noon, true},
        {"before the start", "<DateStart>2012-08-21</DateStart>", at(2012, 8, 20, 23, 59), false},
        {"at the start", "<DateStart>2012-08-21</DateStart>", at(2012, 8, 21), true},
        {"last minute before the end", "<DateEnd>2012-08-29</DateEnd>", at(2012, 8, 28, 23, 59),
         true},
        {"at the end", "<DateEnd>2012-08-29</DateEnd>", at(2012, 8, 29), false},
        {"build below the minimum", "<MinProgramBuild>1001</MinProgramBuild>", noon, false},
        {"build at the minimum", "<MinProgramBuild>1000</MinProgramBuild>", noon, true},
        {"build at the maximum", "<MaxProgramBuild>1000</MaxProgramBuild>", noon, true},
        {"build above the maximum", "<MaxProgramBuild>999</MaxProgramBuild>", noon, false},
        {"newer component needed", "<NewsVersion>2</NewsVersion>", noon, false},
        {"component new enough", "<NewsVersion>1</NewsVersion>", noon, true},
        {"delay without a first start", "<DaysDelay>14</DaysDelay>", noon, true},
    };
    for (const Case& c : cases) {
        now_ = c.now;
        news_.LoadNews(document(item(1, c.fields)));
        // One model serves all the cases, and a count of 1 shows that each load replaces the
        // previous list instead of adding to it.
        ASSERT_EQ(news_.count(), 1) << c.what;
        EXPECT_EQ(news_.item(0)->IsVisible(), c.visible) << c.what;
    }
}

TEST_F(NewsModelTest, DelayCountsFromTheProgramsFirstStart) {
    // The first start is a value in the program's key, not in the news key. Here it is August 10
    // at 9:00, so a delay of 14 days ends on August 24 at 9:00, and that moment itself already
    // counts as visible.
    SettingsStore(kKey).writeBinary("DateFirstStart", dayNumberToBytes(at(2012, 8, 10, 9)));
    news_.LoadNews(document(item(1, "<DaysDelay>14</DaysDelay>")));
    now_ = at(2012, 8, 24, 8, 59);
    EXPECT_FALSE(news_.item(0)->IsVisible());
    now_ = at(2012, 8, 24, 9);
    EXPECT_TRUE(news_.item(0)->IsVisible());
}

TEST_F(NewsModelTest, HiddenWithoutAHeadlineInTheLanguageOrEnglishOrWhenRemoved) {
    news_.LoadNews(document(item(1, "", "<french>Nouvelles</french>") + item(2, "") +
                            item(3, "", "<english></english>")));
    // Item 1 has only a French headline and the empty English text of item 3 counts as none, which
    // leaves item 2.
    EXPECT_EQ(visibleIds(), QList<int>({2}));
    // The argument is a zero-based position, so this marks the item with ID 2.
    news_.item(1)->Removed = true;
    EXPECT_EQ(news_.VisibleCount(), 0);
    EXPECT_EQ(news_.VisibleItem(0), nullptr);
    // Visibility is worked out when asked, so a change of language takes effect without a reload.
    // Item 1 now has its headline, while item 2 stays hidden because it is still removed.
    news_.ChangeLanguage("French");
    EXPECT_EQ(visibleIds(), QList<int>({1}));
}

TEST_F(NewsModelTest, EachTextFallsBackToEnglishOnItsOwn) {
    // A separate model is used because the language is given on construction. Its clock isn't set,
    // which is fine as visibility is not asked for here.
    TProgramMessages news(&owner_, kKey, "German");
    news.LoadNews(
        document(item(1,
                      "<MessageURL><english>http://x.test/en.htm</english></MessageURL>"
                      "<AdditionalURL><russian>http://x.test/ru.htm</russian></AdditionalURL>",
                      "<english>News</english><German>Neuigkeiten</German>")));
    const TProgramMessage* message = news.item(0);
    EXPECT_EQ(message->HeadlineText(), "Neuigkeiten");
    EXPECT_EQ(message->MessageURLText(), "http://x.test/en.htm");
    // Neither German nor English exists for this address, so the result is empty; a text in some
    // third language is not used instead.
    EXPECT_EQ(message->AdditionalURLText(), "");
    // The same message pointer gives other texts after the switch. Case doesn't matter in language
    // names, and this time it is the headline that falls back to English.
    news.ChangeLanguage("RUSSIAN");
    EXPECT_EQ(message->HeadlineText(), "News");
    EXPECT_EQ(message->AdditionalURLText(), "http://x.test/ru.htm");
}

TEST_F(NewsModelTest, MarksSurviveANewDocumentByIdAndGoneItemsAreDropped) {
    news_.LoadNews(document(item(1, "") + item(2, "") + item(3, "")));
    // The first save stamps the three visible items with the current time. The marks are set
    // afterwards and need a second save to reach the settings.
    news_.SaveAll();
    const double firstShown = now_;
    news_.FindByID(1)->WasReaded = true;
    news_.FindByID(2)->Removed = true;
    news_.SaveAll();

    now_ = at(2012, 8, 22);
    TProgramMessages next(&owner_, kKey, "English");
    next.setClock([this] { return now_; });
    // The order of the items is reversed on purpose, so marks matched by position instead of ID
    // would land on the wrong items. Item 4 is new and starts without any.
    next.LoadNews(document(item(3, "") + item(2, "") + item(1, "") + item(4, "")));
    ASSERT_EQ(next.count(), 4);
    EXPECT_TRUE(next.FindByID(1)->WasReaded);
    EXPECT_FALSE(next.FindByID(1)->Removed);
    EXPECT_TRUE(next.FindByID(2)->Removed);
    EXPECT_EQ(next.FindByID(3)->DateNewsFirstShowing, firstShown);
    EXPECT_EQ(next.FindByID(4)->DateNewsFirstShowing, 0);
    EXPECT_FALSE(next.FindByID(4)->WasReaded);
    // The stored news are dropped until the new list is saved.
    EXPECT_TRUE(SettingsStore(kNewsKey).subkeyNames().isEmpty());
    next.SaveAll();
    EXPECT_EQ(SettingsStore(kNewsKey).subkeyNames(), QStringList({"1", "2", "3", "4"}));
    // Item 4 gets the time of this save, two days after the others, since its first showing is
    // recorded on saving and not on loading.
    EXPECT_EQ(next.FindByID(4)->DateNewsFirstShowing, now_);

    // An item the maker no longer sends loses its marks.
    next.LoadNews(document(item(4, "")));
    next.SaveAll();
    EXPECT_EQ(SettingsStore(kNewsKey).subkeyNames(), QStringList({"4"}));
}

TEST_F(NewsModelTest, DaysShowCountsFromTheFirstShowingAcrossRefreshes) {
    const QByteArray doc = document(item(1, "<DaysShow>7</DaysShow>"));
    news_.LoadNews(doc);
    news_.SaveAll();
    const double firstShown = now_;
    now_ = firstShown + 6;
    // Loading the document again must carry the first showing over. If it were stamped anew, each
    // refresh would restart the seven days and the item would never expire.
    news_.LoadNews(doc);
    news_.SaveAll();
    EXPECT_TRUE(news_.item(0)->IsVisible());
    EXPECT_EQ(news_.item(0)->DateNewsFirstShowing, firstShown);
    // 0.001 of a day is about 86 seconds, just enough to be past the seven days counted from the
    // first save.
    now_ = firstShown + 7.001;
    news_.LoadNews(doc);
    EXPECT_FALSE(news_.item(0)->IsVisible());
}

TEST_F(NewsModelTest, AnItemNotYetShowingGetsNoFirstShowing) {
    news_.LoadNews(document(item(1, "<DateStart>2013-01-01</DateStart><DaysShow>7</DaysShow>")));
    // Only items that are showing get stamped. Otherwise the seven days would start in August and
    // be long over when the item begins in January.
    news_.SaveAll();
    EXPECT_EQ(news_.item(0)->DateNewsFirstShowing, 0);
    now_ = at(2013, 1, 1);
    news_.SaveAll();
    EXPECT_EQ(news_.item(0)->DateNewsFirstShowing, now_);
}

TEST_F(NewsModelTest, SameIdTwiceListsBothAndSharesOneStoredSubkey) {
    news_.LoadNews(document(item(5, "<Program>first</Program>") +
                            item(5, "<Program>second</Program>", "<english>Other</english>")));
    ASSERT_EQ(news_.count(), 2);
    EXPECT_EQ(news_.VisibleCount(), 2);
    // A lookup by ID returns the first of the two, while both remain in the list and both count as
    // visible.
    EXPECT_EQ(news_.FindByID(5), news_.item(0));
    news_.item(0)->WasReaded = true;
    news_.SaveAll();
    const SettingsStore store(kNewsKey);
    EXPECT_EQ(store.subkeyNames(), QStringList({"5"}));
    EXPECT_EQ(store.readString("5/Program"), "second");
    // Both items are written to subkey 5 in list order, so the second overwrites the first. The
    // read mark set on the first item is lost in the settings, since the second was never read.
    EXPECT_EQ(store.readString("5/WasReaded"), "0");
}

TEST_F(NewsModelTest, StoredNewsReadBackWithTheirKinds) {
    news_.LoadNews(document(
        item(42,
             "<Program>Quenby</Program><DaysDelay>2</DaysDelay><DaysShow>9</DaysShow>"
             "<DateStart>2012-08-01</DateStart><DateEnd>2012-09-01</DateEnd>"
             "<MinProgramBuild>900</MinProgramBuild><MaxProgramBuild>1100</MaxProgramBuild>"
             "<NewsVersion>1</NewsVersion>"
             "<MessageURL><english>http://x.test/a.htm</english></MessageURL>"
             "<AdditionalURL><german>http://x.test/de.htm</german></AdditionalURL>",
             "<english>Hello</english><german>Hallo</german>")));
    news_.item(0)->WasReaded = true;
    news_.SaveAll();

    {
        const SettingsStore store(kNewsKey);
        // Numbers are stored as decimal strings, flags as 1 or 0 and dates as the bytes of a day
        // number. LoadFromRegistry expects the same kinds, so a change to one side makes values
        // read back as zero.
        EXPECT_EQ(store.kindOf("42/DaysShow"), platform::ValueKind::String);
        EXPECT_EQ(store.readString("42/DaysShow"), "9");
        EXPECT_EQ(store.readString("42/WasReaded"), "1");
        EXPECT_EQ(store.readString("42/Removed"), "0");
        EXPECT_EQ(store.binaryValue("42/DateStart"), dayNumberToBytes(at(2012, 8, 1)));
        EXPECT_EQ(store.binaryValue("42/DateNewsFirstShowing"), dayNumberToBytes(now_));
        EXPECT_EQ(store.readString("42/Headline/german/Value"), "Hallo");
        // Each language is a subkey with its text under Value, so the set of languages an item has
        // is the list of subkey names.
        EXPECT_EQ(store.subkeyNames("42/Headline"), QStringList({"english", "german"}));
    }

    // The second model has seen no document, so whatever it holds came from the settings alone.
    TProgramMessages stored(&owner_, kKey, "German");
    stored.LoadFromRegistry();
    ASSERT_EQ(stored.count(), 1);
    const TProgramMessage& a = *news_.item(0);
    const TProgramMessage& b = *stored.item(0);
    EXPECT_EQ(b.ID, 42);
    EXPECT_EQ(b.Program, a.Program);
    EXPECT_EQ(b.DaysDelay, 2);
    EXPECT_EQ(b.DaysShow, 9);
    EXPECT_EQ(b.DateStart, a.DateStart);
    EXPECT_EQ(b.DateEnd, a.DateEnd);
    EXPECT_EQ(b.MinProgramBuild, 900);
    EXPECT_EQ(b.MaxProgramBuild, 1100);
    EXPECT_EQ(b.NewsVersion, 1);
    EXPECT_TRUE(b.WasReaded);
    EXPECT_FALSE(b.Removed);
    EXPECT_EQ(b.DateNewsFirstShowing, a.DateNewsFirstShowing);
    EXPECT_EQ(b.HeadlineText(), "Hallo");
    // There is no German address, so this shows that the English texts were stored too and not
    // just those of the current language.
    EXPECT_EQ(b.MessageURLText(), "http://x.test/a.htm");
    EXPECT_EQ(b.AdditionalURLText(), "http://x.test/de.htm");
}

TEST_F(NewsModelTest, BadStoredValuesReadAsZeroAndForeignSubkeysAreHarmless) {
    {
        SettingsStore store(kNewsKey);
        // An item's subkey is named by its number, so abc is skipped on loading.
        store.writeString("abc/Program", "not an item");
        store.writeString("7/DaysShow", "seven");
        // A flag other than 0 reads as set, so 2 gives true.
        store.writeString("7/WasReaded", "2");
        // Three bytes are too few for a double, and the DateStart below is a string where binary
        // is expected. Both read as zero, which means no date.
        store.writeBinary("7/DateEnd", QByteArray("\x01\x02\x03", 3));
        store.writeString("7/DateStart", "2012-01-01");
        // A NaN compares false with everything and would quietly upset the date rules, so it must
        // be turned into zero on reading.
        store.writeBinary("7/DateNewsFirstShowing", dayNumberToBytes(std::nan("")));
        store.writeString("7/Headline/English/Value", "Stored");
        SettingsStore(kKey).writeString("Language", "untouched");
    }
    news_.LoadFromRegistry();
    ASSERT_EQ(news_.count(), 1);
    const TProgramMessage& stored = *news_.item(0);
    EXPECT_EQ(stored.ID, 7);
    EXPECT_EQ(stored.DaysShow, 0);
    EXPECT_TRUE(stored.WasReaded);
    EXPECT_EQ(stored.DateEnd, 0);
    EXPECT_EQ(stored.DateStart, 0);
    EXPECT_EQ(stored.DateNewsFirstShowing, 0);
    EXPECT_EQ(stored.HeadlineText(), "Stored");

    // A new document drops the foreign subkey with the rest; other settings stay.
    news_.LoadNews(document(item(1, "")));
    news_.SaveAll();
    EXPECT_EQ(SettingsStore(kNewsKey).subkeyNames(), QStringList({"1"}));
    EXPECT_EQ(SettingsStore(kKey).readString("Language"), "untouched");
}

TEST_F(NewsModelTest, AnUnreadableDocumentKeepsTheStoredNews) {
    news_.LoadNews(document(item(1, "") + item(2, "")));
    news_.FindByID(2)->WasReaded = true;
    news_.SaveAll();
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("<news><NewsList>"), QByteArray("garbage \xff\xfe")}) {
        // With bad bytes both the list in memory and the subkeys stay as they were, read mark
        // included. A failed download therefore costs the user nothing.
        news_.LoadNews(bad);
        ASSERT_EQ(news_.count(), 2);
        EXPECT_TRUE(news_.FindByID(2)->WasReaded);
        EXPECT_EQ(SettingsStore(kNewsKey).subkeyNames(), QStringList({"1", "2"}));
    }
    // A readable document without a news list empties the news.
    news_.LoadNews("<news/>");
    EXPECT_EQ(news_.count(), 0);
    // No SaveAll is called here: LoadNews itself drops the stored items once a document is
    // readable.
    EXPECT_TRUE(SettingsStore(kNewsKey).subkeyNames().isEmpty());
}

TEST_F(NewsModelTest, CountsOfVisibleAndUnreadItems) {
    news_.LoadNews(document(item(1, "") + item(2, "<DateStart>2099-01-01</DateStart>") +
                            item(3, "") + item(4, "")));
    news_.FindByID(3)->WasReaded = true;
    // Item 2 has not started yet, but FindByID reaches hidden items as well. Its mark must not
    // change the unread count, which covers visible items only: 1 and 4.
    news_.FindByID(2)->WasReaded = true;
    EXPECT_EQ(news_.VisibleCount(), 3);
    EXPECT_EQ(news_.UnreadCount(), 2);
    EXPECT_EQ(visibleIds(), QList<int>({1, 3, 4}));
    EXPECT_EQ(news_.FindByID(99), nullptr);
}

TEST_F(NewsModelTest, WithoutAKeyNothingIsReadOrWritten) {
    // Stored under the real key to show that a model with an empty key neither picks it up nor
    // clears it.
    SettingsStore(kNewsKey).writeString("3/Headline/english/Value", "Stored");
    TProgramMessages news(&owner_, "", "English");
    EXPECT_EQ(news.NewsKeyPath(), "");
    news.LoadNews("not xml");
    EXPECT_EQ(news.count(), 0);
    news.LoadNews(document(item(1, "")));
    news.SaveAll();
    // The item has no rules and would be stamped on an ordinary save. Without a key SaveAll leaves
    // even the item in memory untouched.
    EXPECT_EQ(news.item(0)->DateNewsFirstShowing, 0);
    EXPECT_EQ(SettingsStore(kNewsKey).subkeyNames(), QStringList({"3"}));
    // A trailing backslash in the program key is not doubled when the subkey name is added.
    EXPECT_EQ(newsKeyPath("Software\\A\\B\\"), "Software\\A\\B\\Update news");
}
