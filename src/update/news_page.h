#pragma once

// What the news window does with a news page before and while it shows it: the text of the
// page, its user-name blocks, and where its links and pictures lead.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace update {

// The page's text: in the character set its byte-order mark or its <meta> names, else UTF-8
// when the bytes are valid UTF-8, else the program's legacy code page.
QString decodeNewsPage(const QByteArray& bytes);

// Replaces each block from "<if username>" to the next "</endif>" (case ignored) by its inner
// text with every "%username%" (case ignored) replaced by userName, or by nothing when no user
// name is known. An unclosed block and everything after it stay as they are.
QString resolveUserNameBlocks(const QString& page, const QString& userName);

// Addresses handed to the browser: http, https and ftp, nothing else.
bool isBrowserAddress(const QUrl& url);
// Addresses the window fetches itself: http and https.
bool isFetchableAddress(const QUrl& url);

// A picture, style sheet or link address of a page, resolved against the page's address.
QUrl resolveNewsAddress(const QString& address, const QUrl& page);

struct NewsLink {
    enum Action {
        OpenInBrowser, // an absolute http, https or ftp address
        LoadInWindow,  // a relative address: the resolved page is fetched and shown
        JumpToAnchor,  // "#name": a place in the page shown
        Ignore,        // any other scheme
    };
    Action action = Ignore;
    QUrl url;       // the address to open or to load (with its fragment, if any)
    QString anchor; // the fragment to move to once the page shows
};

NewsLink classifyNewsLink(const QString& address, const QUrl& page);

} // namespace update
