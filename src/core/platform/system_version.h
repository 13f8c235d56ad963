#pragma once

// The one-line operating-system text recorded in the settings when the program ends.

#include <QString>

#include <cstdint>

namespace platform {

// Platform ids of the classic version record, plus one of our own for Linux.
constexpr std::uint32_t kPlatformWin32s = 0;
constexpr std::uint32_t kPlatformWindows9x = 1;
constexpr std::uint32_t kPlatformWindowsNT = 2;
constexpr std::uint32_t kPlatformLinux = 3;

// "Windows <name> <major>.<minor, 2 digits>.<build, 3 digits> <service pack>", trimmed. Names:
// 0 "32s", 1 "95" or "98" (build cut to 16 bits), 2 "NT", 3 "Linux", anything else "Unknown".
QString WindowsVersionText(std::uint32_t platform, std::uint32_t major, std::uint32_t minor,
                           std::uint32_t build, const QString& servicePack);

struct KernelRelease {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    QString rest; // what follows the numbers, without a '-' that joins it: "18-amd64"
};

// Splits a kernel release such as "6.1.0-18-amd64" into 6, 1, 0 and "18-amd64". Missing
// numbers are 0; text that does not start with a number is all rest.
KernelRelease ParseKernelRelease(const QString& release);

// WindowsVersionText for the running kernel (uname), with the name "Linux".
QString SystemVersionText();

} // namespace platform
