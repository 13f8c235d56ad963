/*
 * Finds nodes by name in a list and turns them into text or numbers, a missing node passing
 * through as empty text and ending as 0.
 */
#include "update/xml_node_operations.h"

#include "core/util/string_utils.h"

namespace update {

QDomNode TXMLNodeOperations::FindChild(const QDomNodeList& nodes, const QString& name) {
    for (int i = 0; i < nodes.count(); ++i) {
        const QDomNode node = nodes.item(i);
        // localName() is empty unless the document was parsed with namespace processing, and then
        // nothing matches.
        if (node.isElement() && node.localName().compare(name, Qt::CaseInsensitive) == 0)
            return node;
    }
    return {};
}

QString TXMLNodeOperations::NodeText(const QDomNode& node) {
    if (node.isNull())
        return {};
    return node.toElement().text().trimmed();
}

QString TXMLNodeOperations::ChildText(const QDomNodeList& nodes, const QString& name) {
    return NodeText(FindChild(nodes, name));
}

int TXMLNodeOperations::ChildInt(const QDomNodeList& nodes, const QString& name) {
    return parseDecimal(ChildText(nodes, name)).value_or(0);
}

} // namespace update
