#pragma once

// The news as the settings keep them: below the component's key, the key "Update news" with one
// subkey per item named by its ID, holding the item's numbers as decimal text, its marks as "1"
// or "0", its dates as 8-byte day numbers and one subkey per language under "Headline",
// "MessageURL" and "AdditionalURL" with the text in "Value".

#include "update/news_document.h"

#include <QString>

namespace update {

// regPath, a backslash unless it ends in one, and "Update news"; empty for an empty regPath.
QString newsKeyPath(const QString& regPath);

// The stored items, in the order the settings list their subkeys; a subkey whose name is not a
// whole number gives no item.
NewsItems readStoredNews(const QString& newsKey);
// Writes every item (two items with one ID share its subkey, the later one's values winning).
void writeStoredNews(const QString& newsKey, const NewsItems& items);
void deleteStoredNews(const QString& newsKey);

// The program's first start ("DateFirstStart" in regPath); 0 when it is missing or unreadable.
double readFirstStartDate(const QString& regPath);

} // namespace update
