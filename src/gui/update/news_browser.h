#pragma once

// The news window's HTML view: a page shown from a text with the address it came from. Pictures
// and style sheets the page asks for are downloaded in the background and appear when they
// arrive; one that cannot be fetched stays empty. Nothing in a page is run.

#include "update/http_client.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTextBrowser>
#include <QUrl>

namespace update::ui {

class NewsBrowser : public QTextBrowser {
    Q_OBJECT
public:
    NewsBrowser(HttpClient& downloads, QWidget* parent = nullptr);
    ~NewsBrowser() override;

    // Shows the page; its relative addresses resolve against address.
    void showPage(const QString& html, const QUrl& address);
    QUrl pageAddress() const { return address_; }
    // Downloads asked for by the page shown that have not arrived yet.
    int pendingDownloads() const { return int(pending_.size()); }

    // Pictures and style sheets: what has arrived; anything else is never loaded.
    QVariant loadResource(int type, const QUrl& name) override;

Q_SIGNALS:
    // A picture or style sheet of the page arrived or failed.
    void resourceSettled(const QUrl& url, bool ok);

private:
    void downloadFinished(int requestId, const HttpResult& result);
    // Cancels what the page shown asked for; those results never arrive.
    void dropPending();

    struct Pending {
        QUrl url;
        int type;
        QPointer<HttpFetch> fetch;
    };
    HttpClient& downloads_;
    QUrl address_;
    QString html_;
    QHash<QUrl, QVariant> arrived_;
    QSet<QUrl> failed_;
    QSet<QUrl> requested_;
    QHash<int, Pending> pending_;
    int nextRequest_ = 1;
};

} // namespace update::ui
