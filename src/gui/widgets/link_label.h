#pragma once

// A web link in a window: blue text that turns red and underlined under the mouse, a hand
// cursor, reachable with Tab and pressed with Enter or Space. The text is always plain text.
// Screen readers see it as a link that can be pressed, not as a static label.

#include <QLabel>
#include <QUrl>

class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);

    QUrl url() const { return url_; }
    void setUrl(const QUrl& url);
    // The link text; its accessible name follows it.
    void setLinkText(const QString& text);
    // Follows the link as a click does; screen readers press it this way.
    void press();

Q_SIGNALS:
    void clicked(const QUrl& url);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateLook();

    QUrl url_;
};
