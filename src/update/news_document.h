#pragma once

// The maker's news document: any root element holding "NewsList", whose child elements are the
// news items, each with "ID", "Program", the numbers of its showing rules, the dates "DateStart"
// and "DateEnd" (YYYY-MM-DD), and "Headline", "MessageURL" and "AdditionalURL" with one child
// per language. Names are matched by their local name without regard to case, the first match
// counting.

#include "update/news_model.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace update {

// Outside input is bounded: a larger or deeper document is not news, and items past the
// limit are left out.
inline constexpr qsizetype kMaxNewsDocumentBytes = 1024 * 1024;
inline constexpr int kMaxNewsDocumentDepth = 64;
inline constexpr int kMaxNewsItems = 256;

using NewsItems = std::vector<std::unique_ptr<TProgramMessage>>;

// The items of a document in document order; nothing when the bytes are not a well-formed
// document within the bounds. A document without "NewsList" gives no items.
std::optional<NewsItems> readNewsDocument(const QByteArray& document);

// A date of the document: characters 1-4 the year, 6-7 the month, 9-10 the day, at midnight;
// 0 when it does not convert or does not exist.
double newsDate(const QString& text);

} // namespace update
