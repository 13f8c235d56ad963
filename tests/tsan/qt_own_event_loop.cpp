// Linked into the update check's tests under ThreadSanitizer only: the threads run Qt's own event
// loop instead of GLib's. GLib is not instrumented, and the sanitizer takes its wake-up of Qt
// Network's thread (an eventfd that thread made, written by the test's thread) for a race on the
// descriptor. What Qt hands over between the threads is the same with either loop.
#include <QByteArray>
#include <QtGlobal>

namespace {

// Before main(), so before the application object chooses its event loop.
const bool qtOwnEventLoop = qputenv("QT_NO_GLIB", QByteArrayLiteral("1"));

} // namespace
