/*
 * Copies news items between memory and a settings tree, one subkey per item. Reading walks the
 * subkeys and builds an item from each numeric name; writing sets the same values by the same
 * paths, so a name changed in readItem must change in writeItem too. Writing adds and overwrites
 * but removes nothing, which leaves clearing old items to deleteStoredNews.
 */
#include "update/news_store.h"

#include "core/platform/settings_store.h"
#include "core/util/string_utils.h"

namespace update {
namespace {

using platform::SettingsStore;

const QString kLanguageTexts[] = {QStringLiteral("Headline"), QStringLiteral("MessageURL"),
                                  QStringLiteral("AdditionalURL")};

// Pointers to members in the same order as kLanguageTexts; entry i of both arrays must mean the
// same field, and the loops below count to 3.
TMessageStrings TProgramMessage::*const kLanguageFields[] = {
    &TProgramMessage::Headline, &TProgramMessage::MessageURL, &TProgramMessage::AdditionalURL};

double readDate(const SettingsStore& store, const QString& name) {
    // A missing value is read as empty bytes, and bytes that do not convert give 0, which the
    // model takes as no date.
    return dayNumberFromBytes(store.binaryValue(name).value_or(QByteArray())).value_or(0);
}

std::unique_ptr<TProgramMessage> readItem(const SettingsStore& store, const QString& subkey,
                                          int id) {
    // Paths use the subkey's name as found, not id, so a name spelled differently from the plain
    // number is still read from its own place.
    const QString at = subkey + u'/';
    auto item = std::make_unique<TProgramMessage>();
    item->ID = id;
    item->Program = store.readString(at + QLatin1String("Program"));
    item->DaysDelay = store.readInt(at + QLatin1String("DaysDelay"), 0);
    item->DaysShow = store.readInt(at + QLatin1String("DaysShow"), 0);
    item->NewsVersion = store.readInt(at + QLatin1String("NewsVersion"), 0);
    item->MinProgramBuild = store.readInt(at + QLatin1String("MinProgramBuild"), 0);
    item->MaxProgramBuild = store.readInt(at + QLatin1String("MaxProgramBuild"), 0);
    item->WasReaded = store.readBool(at + QLatin1String("WasReaded"), false);
    item->Removed = store.readBool(at + QLatin1String("Removed"), false);
    item->DateStart = readDate(store, at + QLatin1String("DateStart"));
    item->DateEnd = readDate(store, at + QLatin1String("DateEnd"));
    item->DateNewsFirstShowing = readDate(store, at + QLatin1String("DateNewsFirstShowing"));
    for (int i = 0; i < 3; ++i) {
        const QString texts = at + kLanguageTexts[i];
        // Each subkey name is a language, so item 5 has its English headline in
        // 5/Headline/english/Value. add drops a language whose text is empty.
        for (const QString& language : store.subkeyNames(texts)) {
            (item.get()->*kLanguageFields[i])
                .add(language, store.readString(texts + u'/' + language + QLatin1String("/Value")));
        }
    }
    return item;
}

void writeItem(SettingsStore& store, const TProgramMessage& item) {
    const QString at = QString::number(item.ID) + u'/';
    store.writeString(at + QLatin1String("Program"), item.Program);
    store.writeInt(at + QLatin1String("DaysDelay"), item.DaysDelay);
    store.writeInt(at + QLatin1String("DaysShow"), item.DaysShow);
    store.writeBool(at + QLatin1String("WasReaded"), item.WasReaded);
    store.writeBool(at + QLatin1String("Removed"), item.Removed);
    // A date of 0 is written as well, so that it replaces an earlier one.
    store.writeBinary(at + QLatin1String("DateStart"), dayNumberToBytes(item.DateStart));
    store.writeBinary(at + QLatin1String("DateEnd"), dayNumberToBytes(item.DateEnd));
    store.writeInt(at + QLatin1String("NewsVersion"), item.NewsVersion);
    store.writeInt(at + QLatin1String("MinProgramBuild"), item.MinProgramBuild);
    store.writeInt(at + QLatin1String("MaxProgramBuild"), item.MaxProgramBuild);
    store.writeBinary(at + QLatin1String("DateNewsFirstShowing"),
                      dayNumberToBytes(item.DateNewsFirstShowing));
    for (int i = 0; i < 3; ++i) {
        for (const TMessageString& pair : (item.*kLanguageFields[i]).pairs()) {
            store.writeString(
                at + kLanguageTexts[i] + u'/' + pair.language + QLatin1String("/Value"), pair.text);
        }
    }
}

} // namespace

QString newsKeyPath(const QString& regPath) {
    if (regPath.isEmpty())
        return {};
    return regPath + (regPath.endsWith(u'\\') ? QString() : QStringLiteral("\\")) +
           QStringLiteral("Update news");
}

NewsItems readStoredNews(const QString& newsKey) {
    NewsItems items;
    if (newsKey.isEmpty())
        return items;
    const SettingsStore store(newsKey);
    for (const QString& subkey : store.subkeyNames()) {
        if (const auto id = parseDecimal(subkey))
            items.push_back(readItem(store, subkey, *id));
    }
    return items;
}

void writeStoredNews(const QString& newsKey, const NewsItems& items) {
    if (newsKey.isEmpty())
        return;
    SettingsStore store(newsKey);
    for (const auto& item : items)
        writeItem(store, *item);
}

void deleteStoredNews(const QString& newsKey) {
    // Stops clear() from being run on a store opened with an empty key.
    if (newsKey.isEmpty())
        return;
    SettingsStore(newsKey).clear();
}

double readFirstStartDate(const QString& regPath) {
    if (regPath.isEmpty())
        return 0;
    // Read from the component's own key, not from the news key below it, so deleting the news
    // keeps it.
    return readDate(SettingsStore(regPath), QStringLiteral("DateFirstStart"));
}

} // namespace update
