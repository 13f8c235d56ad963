#include "gui/widgets/window_role.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

// Asked for each class of an object, the most derived first: a window reaches "QWidget" only
// when no class of Qt's own with a role of its own (QDialog, QMainWindow, QMenu...) came first.
QAccessibleInterface* windowInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("QWidget") || !object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    switch (widget->windowType()) {
    case Qt::Dialog:
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    case Qt::Window:
    case Qt::Tool:
        return new QAccessibleWidget(widget, QAccessible::Window);
    default:
        return nullptr;
    }
}

} // namespace

void useWindowRoles() {
    static const bool installed = (QAccessible::installFactory(&windowInterface), true);
    Q_UNUSED(installed);
}
