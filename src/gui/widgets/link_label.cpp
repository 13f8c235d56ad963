/*
 * Turns a plain label into a link for mouse, keyboard and screen reader. A left click, a key press
 * and the accessible press action all end in press(), which emits clicked with the stored address;
 * opening it is left to the receiver. The hover and focus events only call updateLook, which works
 * out the look afresh from the current state.
 */
#include "gui/widgets/link_label.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

class AccessibleLink : public QAccessibleWidget {
public:
    explicit AccessibleLink(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override {
        QString value = QAccessibleWidget::text(kind);
        // A name set on the widget wins; the visible text stands in when there is none.
        if (kind == QAccessible::Name && value.isEmpty())
            value = link()->text();
        return value;
    }
    QStringList actionNames() const override {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction())
            link()->press();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    LinkLabel* link() const { return static_cast<LinkLabel*>(widget()); }
};

// Qt asks this for a class name of the object; null means "not mine" and lets it try other
// factories and base classes.
QAccessibleInterface* linkInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("LinkLabel"))
        return new AccessibleLink(static_cast<LinkLabel*>(object));
    return nullptr;
}

} // namespace

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
    // The static makes the first label install the factory for the whole process.
    static const bool accessible = (QAccessible::installFactory(&linkInterface), true);
    Q_UNUSED(accessible);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the label, but a click does not move the focus to it.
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

void LinkLabel::press() {
    Q_EMIT clicked(url_);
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
    // Dragging off the label before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        press();
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        press();
        // Returning here keeps the key from the base class, which would ignore it and pass it on
        // to the parent window.
        return;
    }
    QLabel::keyPressEvent(event);
}
