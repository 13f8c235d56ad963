/*
 * Shows an HTML page and fills in its pictures and style sheets as they arrive. Laying out the
 * page calls loadResource, which answers from what has arrived or starts a download and returns
 * empty; downloadFinished stores the result and makes the page ask again. The address sets and the
 * pending requests belong to the page shown, so showPage clears them before it sets the new text.
 */
#include "gui/update/news_browser.h"

#include "update/news_page.h"

#include <QScrollBar>
#include <QTextDocument>

#include <utility>

namespace update::ui {

NewsBrowser::NewsBrowser(HttpClient& downloads, QWidget* parent)
    : QTextBrowser(parent), downloads_(downloads) {
    setObjectName(QStringLiteral("HTMLViewerNews"));
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    document()->setDefaultFont(font);
}

NewsBrowser::~NewsBrowser() {
    dropPending();
}

void NewsBrowser::dropPending() {
    // The table is emptied before a fetch is cancelled, and the fetch is disconnected first, so
    // nothing the cancel sets off can reach downloadFinished.
    const QHash<int, Pending> pending = std::exchange(pending_, {});
    for (const Pending& asked : pending) {
        if (!asked.fetch)
            continue;
        disconnect(asked.fetch, nullptr, this, nullptr);
        asked.fetch->cancel();
    }
}

void NewsBrowser::showPage(const QString& html, const QUrl& address) {
    // What the last page asked for and has not got yet is of no use to this one.
    dropPending();
    arrived_.clear();
    failed_.clear();
    requested_.clear();
    address_ = address;
    html_ = html;
    setHtml(html_);
}

QVariant NewsBrowser::loadResource(int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource)
        return {};
    const QUrl url = resolveNewsAddress(name.toString(), address_);
    if (const auto found = arrived_.constFind(url); found != arrived_.constEnd())
        return *found;
    if (!isFetchableAddress(url) || failed_.contains(url) || requested_.contains(url))
        return {};
    // The address stays in this set after the download ends, so a picture used five times on a
    // page is downloaded once.
    requested_.insert(url);
    const int id = nextRequest_++;
    HttpFetch* fetch = downloads_.get(url.toString(QUrl::FullyEncoded));
    pending_.insert(id, Pending{url, type, fetch});
    connect(fetch, &HttpFetch::finished, this,
            [this, id](const HttpResult& result) { downloadFinished(id, result); });
    return {};
}

void NewsBrowser::downloadFinished(int requestId, const HttpResult& result) {
    const auto found = pending_.find(requestId);
    if (found == pending_.end())
        return;
    // A copy, because erase invalidates the entry. It is erased before the signals, so
    // pendingDownloads no longer counts it when they are received.
    const Pending asked = *found;
    pending_.erase(found);
    if (!result.ok || result.body.isEmpty()) {
        failed_.insert(asked.url);
        Q_EMIT resourceSettled(asked.url, false);
        return;
    }
    arrived_.insert(asked.url, asked.type == QTextDocument::StyleSheetResource
                                   ? QVariant(decodeNewsPage(result.body))
                                   : QVariant(result.body));
    // A style sheet changes how the page is built; a picture only its layout.
    if (asked.type == QTextDocument::StyleSheetResource) {
        // setHtml starts again at the top and asks for the resources anew; those that have arrived
        // come from arrived_, and the old position is put back.
        const int scrolled = verticalScrollBar()->value();
        setHtml(html_);
        verticalScrollBar()->setValue(scrolled);
    } else {
        document()->markContentsDirty(0, document()->characterCount());
        viewport()->update();
    }
    Q_EMIT resourceSettled(asked.url, true);
}

} // namespace update::ui
