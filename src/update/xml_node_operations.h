#pragma once

// Lookups in a parsed XML document the way the news reader needs them: children found by their
// local name without regard to case, the first match counting.

#include <QDomNode>
#include <QString>

namespace update {

class TXMLNodeOperations {
public:
    // The first node of the list whose local name equals name, case ignored; a null node when
    // there is none.
    static QDomNode FindChild(const QDomNodeList& nodes, const QString& name);
    // The node's text content without surrounding white space; empty for a null node.
    static QString NodeText(const QDomNode& node);
    static QString ChildText(const QDomNodeList& nodes, const QString& name);
    // ChildText as a whole number; 0 when it does not convert.
    static int ChildInt(const QDomNodeList& nodes, const QString& name);
};

} // namespace update
