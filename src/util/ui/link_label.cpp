/*
 * A label that behaves as a link: it hands out its stored address through clicked on a left click
 * or a confirming key, and is red and underlined while the pointer or the focus is on it.
 */
#include "util/ui/link_label.h"

#include <QKeyEvent>
#include <QMouseEvent>

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
    // Left to itself, QLabel would detect markup in the text and render it.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setHot(false);
}

void LinkLabel::setUrl(const QUrl& url) {
    url_ = url;
    setAccessibleDescription(url.toString());
}

void LinkLabel::setLinkText(const QString& text) {
    setText(text);
    setAccessibleName(text);
}

void LinkLabel::setHot(bool hot) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, hot ? QColor(Qt::red) : QColor(Qt::blue));
    setPalette(colours);
    QFont underlined = font();
    underlined.setUnderline(hot);
    setFont(underlined);
}

void LinkLabel::enterEvent(QEnterEvent* event) {
    setHot(true);
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
    // Pointer and focus each keep the label hot, so losing one must ask for the other.
    setHot(hasFocus());
    QLabel::leaveEvent(event);
}

void LinkLabel::focusInEvent(QFocusEvent* event) {
    setHot(true);
    QLabel::focusInEvent(event);
}

void LinkLabel::focusOutEvent(QFocusEvent* event) {
    setHot(underMouse());
    QLabel::focusOutEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // The pressed widget also receives a release that happens outside it; dragging off the label
    // thus cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked(url_);
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        Q_EMIT clicked(url_);
        // Without the base call the event stays accepted and does not reach the parent, where
        // Return could press a dialog's default button.
        return;
    }
    QLabel::keyPressEvent(event);
}
