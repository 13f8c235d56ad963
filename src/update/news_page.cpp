/*
 * Prepares a downloaded news page for showing: it turns the bytes into text, fills in or removes
 * the blocks meant for a known user, and decides what a click on a link does. The functions keep
 * no state, and the link functions need the page's own address to resolve relative ones.
 */
#include "update/news_page.h"

#include "core/util/codepage.h"

#include <QStringDecoder>

#include <cctype>

namespace update {
namespace {

bool isValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy result; the conversion to QString is what runs the decoder, so
    // without text hasError() would have nothing to report. Stateless makes an incomplete sequence
    // at the end count as an error.
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// The charset a <meta> tag names within the first kilobytes, or nothing.
QByteArray metaCharset(const QByteArray& bytes) {
    const QByteArray head = bytes.left(4096).toLower();
    qsizetype at = head.indexOf("charset=");
    if (at < 0)
        return {};
    // Skips the 8 characters of "charset=" and then an opening quote: charset="utf-8" gives utf-8,
    // the scan ending at the closing quote.
    at += 8;
    while (at < head.size() && (head[at] == '"' || head[at] == '\'' || head[at] == ' '))
        ++at;
    qsizetype end = at;
    while (end < head.size() &&
           (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' ||
            head[end] == '_' || head[end] == ':' || head[end] == '.'))
        ++end;
    return head.mid(at, end - at);
}

} // namespace

QString decodeNewsPage(const QByteArray& bytes) {
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        return decoder.decode(bytes);
    }
    const QByteArray charset = metaCharset(bytes);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        // An unknown charset name falls through to the UTF-8 test.
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return codepage::fromLegacy(bytes);
}

QString resolveUserNameBlocks(const QString& page, const QString& userName) {
    static const QString open = QStringLiteral("<if username>");
    static const QString close = QStringLiteral("</endif>");
    QString text = page;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = text.indexOf(open, from, Qt::CaseInsensitive);
        if (start < 0)
            break;
        const qsizetype end = text.indexOf(close, start + open.size(), Qt::CaseInsensitive);
        if (end < 0)
            break;
        QString inner;
        if (!userName.isEmpty()) {
            inner = text.mid(start + open.size(), end - start - open.size());
            inner.replace(QStringLiteral("%username%"), userName, Qt::CaseInsensitive);
        }
        text.replace(start, end + close.size() - start, inner);
        // Goes on after the inserted text, so a user name that itself contains the opening mark is
        // not expanded again. A block at 3 that becomes "Ann" gives 6.
        from = start + inner.size();
    }
    return text;
}

bool isBrowserAddress(const QUrl& url) {
    // QUrl gives the scheme in lower case, so exact comparison is enough.
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
            scheme == QLatin1String("ftp"));
}

bool isFetchableAddress(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QUrl resolveNewsAddress(const QString& address, const QUrl& page) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return {};
    return page.resolved(QUrl(trimmed));
}

NewsLink classifyNewsLink(const QString& address, const QUrl& page) {
    const QString trimmed = address.trimmed();
    const QUrl url(trimmed);
    NewsLink link;
    if (trimmed.isEmpty() || !url.isValid())
        return link;
    if (!url.scheme().isEmpty()) {
        if (isBrowserAddress(url)) {
            link.action = NewsLink::OpenInBrowser;
            link.url = url;
        }
        return link;
    }
    // Tested before resolving, which would turn "#top" into the page's own address and load the
    // page again.
    if (trimmed.startsWith(u'#')) {
        link.action = NewsLink::JumpToAnchor;
        link.anchor = url.fragment();
        return link;
    }
    const QUrl resolved = page.resolved(url);
    // A page address that is not http or https makes its relative links resolve to nothing
    // loadable, so they are ignored.
    if (!isFetchableAddress(resolved))
        return link;
    link.action = NewsLink::LoadInWindow;
    link.url = resolved;
    link.anchor = resolved.fragment();
    return link;
}

} // namespace update
