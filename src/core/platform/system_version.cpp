/*
 * Describes the running system in one line of text. The kernel release from uname() is split into
 * up to three numbers and a remainder, which then fill the same template that serves the Windows
 * platforms. "6.8.0-45-generic" thus becomes "Windows Linux 6.08.000 45-generic".
 */
#include "core/platform/system_version.h"

#include <sys/utsname.h>

#include <algorithm>

namespace platform {
namespace {

QString namePart(std::uint32_t platform, std::uint32_t major, std::uint32_t minor) {
    switch (platform) {
    case kPlatformWin32s:
        return QStringLiteral("32s");
    case kPlatformWindows9x:
        // 4.0 is "95", while 4.10 and 4.90 are "98".
        return major > 4 || (major == 4 && minor >= 10) ? QStringLiteral("98")
                                                        : QStringLiteral("95");
    case kPlatformWindowsNT:
        return QStringLiteral("NT");
    case kPlatformLinux:
        return QStringLiteral("Linux");
    default:
        return QStringLiteral("Unknown");
    }
}

// Blanks and control characters at either end go, as they always have.
QString trimControls(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Reads a run of decimal digits at position; false when there is none.
bool readNumber(const QString& text, qsizetype& position, std::uint32_t& number) {
    const qsizetype start = position;
    std::uint64_t value = 0;
    while (position < text.size() && isAsciiDigit(text[position])) {
        // Capped at each step, so the 64-bit product cannot overflow however many digits follow:
        // "99999999999" gives 4294967295.
        value =
            std::min<std::uint64_t>(value * 10 + (text[position].unicode() - u'0'), 0xFFFFFFFFu);
        ++position;
    }
    number = static_cast<std::uint32_t>(value);
    return position > start;
}

} // namespace

QString WindowsVersionText(std::uint32_t platform, std::uint32_t major, std::uint32_t minor,
                           std::uint32_t build, const QString& servicePack) {
    if (platform == kPlatformWindows9x)
        build &= 0xFFFFu; // the high word repeats the version there
    // The service pack is filled in last, so a "%1" inside it is not taken for a marker.
    const QString text = QStringLiteral("Windows %1 %2.%3.%4 %5")
                             .arg(namePart(platform, major, minor))
                             .arg(major)
                             .arg(minor, 2, 10, QLatin1Char('0'))
                             .arg(build, 3, 10, QLatin1Char('0'))
                             .arg(servicePack);
    // An empty service pack leaves a blank at the end, which goes here.
    return trimControls(text);
}

KernelRelease ParseKernelRelease(const QString& release) {
    KernelRelease result;
    qsizetype position = 0;
    std::uint32_t* const fields[] = {&result.major, &result.minor, &result.build};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // A dot is consumed only when a digit follows it: "6.8.rc1" gives 6 and 8 with the
            // rest ".rc1", and the build field keeps its initial value.
            if (position + 1 >= release.size() || release[position] != u'.' ||
                !isAsciiDigit(release[position + 1]))
                break;
            ++position;
        }
        if (!readNumber(release, position, *fields[i]))
            break;
    }
    // Drops the one dash that separates the numbers from the rest; text that starts with a dash
    // keeps it.
    if (position > 0 && position < release.size() && release[position] == u'-')
        ++position;
    result.rest = release.mid(position);
    return result;
}

QString SystemVersionText() {
    utsname name{};
    // Without a release to read the text is "Windows Linux 0.00.000".
    if (uname(&name) != 0)
        return WindowsVersionText(kPlatformLinux, 0, 0, 0, QString());
    const KernelRelease release = ParseKernelRelease(QString::fromLocal8Bit(name.release));
    return WindowsVersionText(kPlatformLinux, release.major, release.minor, release.build,
                              release.rest);
}

} // namespace platform
