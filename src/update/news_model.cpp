/*
 * Holds the current news items and works out which of them show. LoadNews fills the list from a
 * document or, when that cannot be read, from the settings; SaveAll writes it back. Each item
 * points to its list and asks it for the clock, the language, the owner's versions and the install
 * date, so visibility is worked out anew at every call and can change between two calls.
 */
#include "update/news_model.h"

#include "update/news_document.h"
#include "update/news_store.h"

#include <algorithm>

namespace update {

// Every test can only hide the item, and a limit of 0 or less is no limit. An item outside a list
// is hidden, as it has no clock to ask.
bool TProgramMessage::IsVisible() const {
    if (!list_ || Removed || HeadlineText().isEmpty())
        return false;
    const double now = list_->now();
    if (DateStart > 0 && now < DateStart)
        return false;
    // The end is exclusive: DateEnd 45000 hides the item from the first moment of day 45000.
    if (DateEnd > 0 && now >= DateEnd)
        return false;
    if (DaysDelay > 0) {
        const double installDate = list_->InstallDate();
        if (installDate > 0 && now < installDate + DaysDelay)
            return false;
    }
    const TProgramNewsOwner* owner = list_->owner();
    const int build = owner ? owner->CurrentInternalVersion() : 0;
    if (MinProgramBuild > 0 && build < MinProgramBuild)
        return false;
    if (MaxProgramBuild > 0 && build > MaxProgramBuild)
        return false;
    if (NewsVersion > 0 && (owner ? owner->ComponentVersion() : 0) < NewsVersion)
        return false;
    // First shown at 45000.5 with DaysShow 3, the item shows up to 45003.5; an item not yet
    // stamped by SaveAll does not expire.
    if (DateNewsFirstShowing > 0 && DaysShow > 0 && now > DateNewsFirstShowing + DaysShow)
        return false;
    return true;
}

QString TProgramMessage::HeadlineText() const {
    return Headline.textFor(list_ ? list_->language() : QString());
}

QString TProgramMessage::MessageURLText() const {
    return MessageURL.textFor(list_ ? list_->language() : QString());
}

QString TProgramMessage::AdditionalURLText() const {
    return AdditionalURL.textFor(list_ ? list_->language() : QString());
}

TProgramMessages::TProgramMessages(TProgramNewsOwner* owner, const QString& key,
                                   const QString& language)
    : owner_(owner), key_(key), language_(language), clock_(systemNow) {}

void TProgramMessages::setKey(const QString& key) {
    key_ = key;
    // The cached date was read from the old key.
    installDate_ = 0;
}

QString TProgramMessages::NewsKeyPath() const {
    return newsKeyPath(key_);
}

void TProgramMessages::setClock(Clock clock) {
    clock_ = clock ? std::move(clock) : Clock(systemNow);
}

double TProgramMessages::InstallDate() const {
    // 0 means both not read and unknown, so a missing date is looked up again at each call.
    if (installDate_ == 0)
        installDate_ = readFirstStartDate(key_);
    return installDate_;
}

void TProgramMessages::append(std::unique_ptr<TProgramMessage> item) {
    item->list_ = this;
    items_.push_back(std::move(item));
}

void TProgramMessages::LoadNews(const QByteArray& document) {
    // LoadFromXml leaves the list alone on failure, so without this the stored items would be
    // appended to the old ones.
    clear();
    if (!LoadFromXml(document)) {
        LoadFromRegistry();
        return;
    }
    // The marks the user set stay with an item as long as the maker keeps sending its ID.
    const NewsItems stored = readStoredNews(NewsKeyPath());
    for (auto& item : items_) {
        const auto same = std::find_if(stored.begin(), stored.end(),
                                       [&](const auto& old) { return old->ID == item->ID; });
        if (same == stored.end())
            continue;
        item->WasReaded = (*same)->WasReaded;
        item->Removed = (*same)->Removed;
        item->DateNewsFirstShowing = (*same)->DateNewsFirstShowing;
    }
    // After this the marks exist only in items_ until SaveAll. Writing does not remove subkeys, so
    // this also drops items no longer sent.
    DeleteStored();
}

bool TProgramMessages::LoadFromXml(const QByteArray& document) {
    auto items = readNewsDocument(document);
    if (!items)
        return false;
    clear();
    for (auto& item : *items)
        append(std::move(item));
    return true;
}

void TProgramMessages::LoadFromRegistry() {
    for (auto& item : readStoredNews(NewsKeyPath()))
        append(std::move(item));
}

void TProgramMessages::SaveAll() {
    const QString key = NewsKeyPath();
    if (key.isEmpty())
        return;
    for (auto& item : items_) {
        // Stamped before the write, so that the moment that starts the DaysShow count is stored.
        if (item->DateNewsFirstShowing == 0 && item->IsVisible())
            item->DateNewsFirstShowing = now();
    }
    writeStoredNews(key, items_);
}

void TProgramMessages::DeleteStored() {
    deleteStoredNews(NewsKeyPath());
}

TProgramMessage* TProgramMessages::FindByID(int id) const {
    for (const auto& item : items_) {
        if (item->ID == id)
            return item.get();
    }
    return nullptr;
}

int TProgramMessages::VisibleCount() const {
    int visible = 0;
    for (const auto& item : items_)
        visible += item->IsVisible() ? 1 : 0;
    return visible;
}

TProgramMessage* TProgramMessages::VisibleItem(int index) const {
    for (const auto& item : items_) {
        // index drops only on visible items: with shown, hidden, shown, index 1 gives the third.
        if (item->IsVisible() && index-- == 0)
            return item.get();
    }
    return nullptr;
}

int TProgramMessages::UnreadCount() const {
    int unread = 0;
    for (const auto& item : items_)
        unread += item->IsVisible() && !item->WasReaded ? 1 : 0;
    return unread;
}

void TProgramMessages::ChangeLanguage(const QString& language) {
    language_ = language;
}

} // namespace update
