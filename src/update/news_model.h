#pragma once

// The program news: the items of the maker's news document, each with what the user did with it
// (read, removed, first shown), which of them show at the moment, and their texts in the user's
// language. The list is rebuilt from every news document and kept in the settings.

#include "update/day_number.h"
#include "update/message_strings.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace update {

class TProgramMessages;

// What the news need to know of the update component that owns them.
class TProgramNewsOwner {
public:
    virtual ~TProgramNewsOwner() = default;
    virtual int CurrentInternalVersion() const = 0;
    virtual int ComponentVersion() const = 0;
};

class TProgramMessage {
public:
    int ID = -1;
    QString Program;
    int DaysDelay = 0;
    int DaysShow = 0;
    double DateStart = 0;
    double DateEnd = 0;
    int MinProgramBuild = 0;
    int MaxProgramBuild = 0;
    int NewsVersion = 0;
    TMessageStrings Headline;
    TMessageStrings MessageURL;
    TMessageStrings AdditionalURL;
    bool WasReaded = false;
    bool Removed = false;
    double DateNewsFirstShowing = 0;

    // Whether the item shows now (see TProgramMessages for the clock and the owner).
    bool IsVisible() const;

    QString HeadlineText() const;
    QString MessageURLText() const;
    QString AdditionalURLText() const;

    // The list that owns the item; set when it is appended.
    TProgramMessages* list() const { return list_; }

private:
    friend class TProgramMessages;
    TProgramMessages* list_ = nullptr;
};

class TProgramMessages {
public:
    // key: the settings key of the update component (its RegPath); the news live below it.
    TProgramMessages(TProgramNewsOwner* owner, const QString& key, const QString& language);
    TProgramMessages(const TProgramMessages&) = delete;
    TProgramMessages& operator=(const TProgramMessages&) = delete;

    // The program news document as received. A readable document replaces the list, keeping
    // the marks the stored items with the same ID had, and drops the stored news; anything
    // else leaves the stored news and lists them.
    void LoadNews(const QByteArray& document);
    // Reads a document into the list (emptied first); false when it is not readable.
    bool LoadFromXml(const QByteArray& document);
    // Appends the stored items.
    void LoadFromRegistry();
    // Stores every item; an item found showing for the first time gets the present moment as
    // its first showing.
    void SaveAll();
    // Removes every stored item.
    void DeleteStored();

    TProgramMessage* FindByID(int id) const;
    int VisibleCount() const;
    TProgramMessage* VisibleItem(int index) const;
    int UnreadCount() const;

    void ChangeLanguage(const QString& language);
    QString language() const { return language_; }

    void setKey(const QString& key);
    QString key() const { return key_; }
    // The settings key of the stored news; empty when the key is empty.
    QString NewsKeyPath() const;

    TProgramNewsOwner* owner() const { return owner_; }

    void setClock(Clock clock);
    double now() const { return clock_(); }

    // The program's first start from the settings, read once it is needed; 0 when unknown.
    double InstallDate() const;

    int count() const { return static_cast<int>(items_.size()); }
    TProgramMessage* item(int index) const { return items_.at(index).get(); }
    void clear() { items_.clear(); }
    void append(std::unique_ptr<TProgramMessage> item);

private:
    TProgramNewsOwner* owner_;
    QString key_;
    QString language_;
    Clock clock_;
    mutable double installDate_ = 0;
    std::vector<std::unique_ptr<TProgramMessage>> items_;
};

} // namespace update
