#include "widgets/link_label.h"

#include <QKeyEvent>
#include <QMouseEvent>

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    updateLook();
}

void LinkLabel::setUrl(const QUrl& url) {
    url_ = url;
    setAccessibleDescription(url.toString());
}

void LinkLabel::setLinkText(const QString& text) {
    setText(text);
    setAccessibleName(text);
}

void LinkLabel::updateLook() {
    // Red and underlined under the mouse; underlined alone while it has the keyboard focus.
    const bool hovered = underMouse();
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, hovered ? QColor(Qt::red) : QColor(Qt::blue));
    setPalette(colours);
    QFont underlined = font();
    underlined.setUnderline(hovered || hasFocus());
    setFont(underlined);
}

void LinkLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    updateLook();
}

void LinkLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    updateLook();
}

void LinkLabel::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    updateLook();
}

void LinkLabel::focusOutEvent(QFocusEvent* event) {
    QLabel::focusOutEvent(event);
    updateLook();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked(url_);
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        Q_EMIT clicked(url_);
        return;
    }
    QLabel::keyPressEvent(event);
}
