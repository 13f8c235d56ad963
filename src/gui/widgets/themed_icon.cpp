/*
 * Finds a picture for a command in two stages. themedIcon tries the theme names for the command in
 * order and takes the first that offers a real size; if none does, drawnIcon paints the shape at
 * several sizes. The drawing needs no files, so it works without an installed theme.
 */
#include "gui/widgets/themed_icon.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Names come in order of preference. A value outside the enum gets an empty list and so goes
// straight to the drawn picture.
QStringList themeNames(CommandIcon kind) {
    switch (kind) {
    case CommandIcon::AddFiles:
        return {"list-add", "document-open"};
    case CommandIcon::Remove:
        return {"list-remove", "edit-delete"};
    case CommandIcon::Clear:
        return {"edit-clear", "edit-delete"};
    case CommandIcon::Play:
        return {"media-playback-start"};
    case CommandIcon::Stop:
        return {"media-playback-stop"};
    case CommandIcon::Convert:
        return {"system-run", "media-record"};
    case CommandIcon::Options:
        return {"preferences-system", "preferences-other"};
    // The same two names as Options in the opposite order, so the two commands look different in a
    // theme that has both.
    case CommandIcon::Setup:
        return {"preferences-other", "preferences-system"};
    case CommandIcon::Help:
        return {"help-browser", "help-contents"};
    case CommandIcon::About:
        return {"help-about"};
    case CommandIcon::Exit:
        return {"application-exit", "window-close"};
    case CommandIcon::Folder:
        return {"folder-open", "folder"};
    case CommandIcon::Converter:
        return {"audio-x-generic", "multimedia-player"};
    case CommandIcon::Update:
        return {"software-update-available", "system-software-update"};
    }
    return {};
}

// Without a desktop session Qt knows no icon theme; the GNOME one is a common stand-by.
void useInstalledThemeAsFallback() {
    // The static runs the search once per process, at the first themedIcon call; a theme installed
    // later is not noticed.
    static const bool done = [] {
        // "hicolor" is the bare base theme that others build on, so it counts as having no theme
        // here.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
            for (const QString& path : QIcon::themeSearchPaths()) {
                if (QFileInfo::exists(path + QStringLiteral("/Adwaita/index.theme"))) {
                    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
                    // The first search path that holds the theme is enough, since only its name is
                    // passed on.
                    break;
                }
            }
        }
        return true;
    }();
    (void)done;
}

// Draws into a square of side s with all measures as fractions of s, so each size has the same
// proportions. For s = 32 the pen is 4 wide, and a, m and b are 6.4, 16 and 25.6.
void drawShape(QPainter& p, CommandIcon kind, qreal s) {
    const QColor ink(0x3c, 0x6e, 0xb4);
    const QColor warm(0xc0, 0x39, 0x2b);
    const QColor green(0x2e, 0x8b, 0x3a);
    QPen pen(ink, s / 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const qreal a = s * 0.2, b = s * 0.8, m = s * 0.5;
    switch (kind) {
    case CommandIcon::AddFiles:
        pen.setColor(green);
        // The painter holds a copy of the pen, so a new colour counts only after setPen is called
        // again.
        p.setPen(pen);
        p.drawLine(QPointF(m, a), QPointF(m, b));
        p.drawLine(QPointF(a, m), QPointF(b, m));
        break;
    case CommandIcon::Remove:
    case CommandIcon::Clear:
        pen.setColor(warm);
        p.setPen(pen);
        p.drawLine(QPointF(a, m), QPointF(b, m));
        // Clear is the bar of Remove with a diagonal stroke added.
        if (kind == CommandIcon::Clear)
            p.drawLine(QPointF(a, a), QPointF(b, b));
        break;
    case CommandIcon::Play: {
        QPainterPath path;
        path.moveTo(a * 1.2, a);
        path.lineTo(b, m);
        path.lineTo(a * 1.2, b);
        path.closeSubpath();
        p.fillPath(path, green);
        break;
    }
    case CommandIcon::Stop:
        // a * 1.25 is a quarter of s, which centres the half-size square: at 32 it runs from 8 to
        // 24.
        p.fillRect(QRectF(a * 1.25, a * 1.25, s * 0.5, s * 0.5), warm);
        break;
    case CommandIcon::Convert:
    case CommandIcon::Update: {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This
        // arc runs from 30 to 330 degrees and leaves a gap of 60 on the right, where the arrow
        // head goes.
        p.drawArc(QRectF(a, a, s * 0.6, s * 0.6), 30 * 16, 300 * 16);
        QPainterPath head;
        head.moveTo(b + s * 0.05, s * 0.3);
        head.lineTo(b - s * 0.1, s * 0.15);
        head.lineTo(b - s * 0.12, s * 0.4);
        head.closeSubpath();
        p.fillPath(head, ink);
        break;
    }
    case CommandIcon::Options:
    case CommandIcon::Setup:
        p.drawEllipse(QPointF(m, m), s * 0.22, s * 0.22);
        // Eight teeth, 45 degrees apart, around the ring. save and restore undo the shift and turn
        // after each tooth; without them the transforms would add up.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(m, m);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, s * 0.26), QPointF(0, s * 0.38));
            p.restore();
        }
        break;
    case CommandIcon::Help:
    case CommandIcon::About: {
        p.drawEllipse(QPointF(m, m), s * 0.38, s * 0.38);
        QFont font;
        // Set in pixels, not points, so the letter follows the icon size and not the screen's
        // resolution: 8 pixels in a 16-pixel icon.
        font.setPixelSize(int(s * 0.5));
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter,
                   kind == CommandIcon::Help ? QStringLiteral("?") : QStringLiteral("i"));
        break;
    }
    case CommandIcon::Exit:
        pen.setColor(warm);
        p.setPen(pen);
        p.drawLine(QPointF(a, a), QPointF(b, b));
        p.drawLine(QPointF(a, b), QPointF(b, a));
        break;
    case CommandIcon::Folder: {
        QPainterPath path;
        path.moveTo(s * 0.1, s * 0.25);
        path.lineTo(s * 0.4, s * 0.25);
        path.lineTo(s * 0.48, s * 0.35);
        path.lineTo(s * 0.9, s * 0.35);
        path.lineTo(s * 0.9, s * 0.8);
        path.lineTo(s * 0.1, s * 0.8);
        path.closeSubpath();
        p.fillPath(path, QColor(0xe8, 0xb8, 0x4a));
        break;
    }
    case CommandIcon::Converter: {
        p.drawEllipse(QPointF(s * 0.35, s * 0.7), s * 0.12, s * 0.1);
        p.drawLine(QPointF(s * 0.47, s * 0.7), QPointF(s * 0.47, s * 0.2));
        p.drawLine(QPointF(s * 0.47, s * 0.2), QPointF(s * 0.75, s * 0.3));
        break;
    }
    }
}

} // namespace

QIcon drawnIcon(CommandIcon kind) {
    QIcon icon;
    // One pixmap per common size, so that small icons are drawn at their own size instead of being
    // scaled down.
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        drawShape(painter, kind, size);
        // Painting must end before the pixmap is handed to the icon, because a pixmap should not
        // be copied while a painter is active on it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon themedIcon(CommandIcon kind) {
    useInstalledThemeAsFallback();
    for (const QString& name : themeNames(kind)) {
        const QIcon icon = QIcon::fromTheme(name);
        // An icon that is not null can still have no picture to offer, so the sizes are checked as
        // well.
        if (!icon.isNull() && !icon.availableSizes().isEmpty())
            return icon;
    }
    return drawnIcon(kind);
}
