/*
 * Turns the bytes of a news document into program messages. The bytes are read twice: a streaming
 * walk first checks that they are well formed and not too deep, then a DOM is built and each child
 * element of the list becomes one item. Numbers and texts are looked up by field name, dates pass
 * through newsDate, and the per-language texts are gathered by readLanguages. Failure of either
 * pass gives nothing, which differs from a readable document with no items.
 */
#include "update/news_document.h"

#include "core/util/string_utils.h"
#include "update/day_number.h"
#include "update/xml_node_operations.h"

#include <QDate>
#include <QDomDocument>
#include <QXmlStreamReader>

namespace update {
namespace {

// Entities may expand to this many characters in all; the reader stops a document that asks for
// more (the "billion laughs").
constexpr int kEntityExpansionLimit = 4096;

// Walks the document once without building it, so that a document nested too deeply for the
// DOM's recursive walks is refused before it is built.
bool withinBounds(const QByteArray& document) {
    QXmlStreamReader reader(document);
    reader.setNamespaceProcessing(true);
    reader.setEntityExpansionLimit(kEntityExpansionLimit);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The root element is depth 1, so 64 nested elements pass and the 65th ends the walk.
            if (++depth > kMaxNewsDocumentDepth)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return !reader.hasError();
}

void readLanguages(const QDomNodeList& itemChildren, const QString& name, TMessageStrings& into) {
    const QDomNodeList languages = TXMLNodeOperations::FindChild(itemChildren, name).childNodes();
    // The element's own name is the language: an English element holding Hello becomes the pair
    // "english" and "Hello". Whitespace and comments between the elements are skipped.
    for (int i = 0; i < languages.count(); ++i) {
        const QDomNode child = languages.item(i);
        if (child.isElement())
            into.add(child.localName(), TXMLNodeOperations::NodeText(child));
    }
}

std::unique_ptr<TProgramMessage> readItem(const QDomNode& node) {
    using X = TXMLNodeOperations;
    const QDomNodeList fields = node.childNodes();
    auto item = std::make_unique<TProgramMessage>();
    item->ID = X::ChildInt(fields, QStringLiteral("ID"));
    item->Program = X::ChildText(fields, QStringLiteral("Program"));
    item->DaysDelay = X::ChildInt(fields, QStringLiteral("DaysDelay"));
    item->DaysShow = X::ChildInt(fields, QStringLiteral("DaysShow"));
    item->MinProgramBuild = X::ChildInt(fields, QStringLiteral("MinProgramBuild"));
    item->MaxProgramBuild = X::ChildInt(fields, QStringLiteral("MaxProgramBuild"));
    item->NewsVersion = X::ChildInt(fields, QStringLiteral("NewsVersion"));
    item->DateStart = newsDate(X::ChildText(fields, QStringLiteral("DateStart")));
    item->DateEnd = newsDate(X::ChildText(fields, QStringLiteral("DateEnd")));
    readLanguages(fields, QStringLiteral("Headline"), item->Headline);
    readLanguages(fields, QStringLiteral("MessageURL"), item->MessageURL);
    readLanguages(fields, QStringLiteral("AdditionalURL"), item->AdditionalURL);
    return item;
}

} // namespace

double newsDate(const QString& text) {
    const auto year = parseDecimal(text.mid(0, 4));
    const auto month = parseDecimal(text.mid(5, 2));
    const auto day = parseDecimal(text.mid(8, 2));
    if (!year || !month || !day)
        return 0;
    const QDate date(*year, *month, *day);
    // QDate accepts years before 1, so the year range is checked on its own.
    if (!date.isValid() || *year < 1 || *year > 9999)
        return 0;
    return datePart(toDayNumber(date.startOfDay()));
}

std::optional<NewsItems> readNewsDocument(const QByteArray& document) {
    if (document.isEmpty() || document.size() > kMaxNewsDocumentBytes || !withinBounds(document))
        return std::nullopt;
    QXmlStreamReader reader(document);
    // The limit belongs to a reader, so this second one needs it set again.
    reader.setEntityExpansionLimit(kEntityExpansionLimit);
    QDomDocument dom;
    // true turns on namespace processing; without it localName() of the nodes is empty and
    // readLanguages would find no language names.
    if (!dom.setContent(&reader, true))
        return std::nullopt;
    NewsItems items;
    const QDomElement root = dom.documentElement();
    const QDomNodeList list =
        TXMLNodeOperations::FindChild(root.childNodes(), QStringLiteral("NewsList")).childNodes();
    // The limit counts items kept, so text and comment nodes between them do not use it up.
    for (int i = 0; i < list.count() && static_cast<int>(items.size()) < kMaxNewsItems; ++i) {
        const QDomNode node = list.item(i);
        if (node.isElement())
            items.push_back(readItem(node));
    }
    return items;
}

} // namespace update
