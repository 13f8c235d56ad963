/*
 * Checks the text made from a version record, the splitting of a kernel release into three numbers
 * and a rest, and the text for the running system, which joins both steps. Fixed tables pin down
 * the two helpers. The last test builds its expected text with those same helpers, so it proves
 * the joining and not the format.
 */
#include "core/platform/system_version.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

using namespace platform;

TEST(SystemVersionText, FormatsTheClassicVersionRecord) {
    // The minor number takes at least two digits and the build three, so 5, 0, 7 gives 5.00.007.
    // In the platform 1 rows the build carries major and minor in its upper half, and just the low
    // 16 bits are shown: 3000, not the whole value. Trailing blanks of the service pack go,
    // leading ones stay behind the separating space.
    const struct {
        std::uint32_t platform, major, minor, build;
        const char* servicePack;
        const char* text;
    } cases[] = {
        {2, 6, 1, 7601, "Service Pack 1", "Windows NT 6.01.7601 Service Pack 1"},
        {2, 10, 0, 19045, "", "Windows NT 10.00.19045"},
        {2, 5, 1, 2600, "  Service Pack 3  ", "Windows NT 5.01.2600   Service Pack 3"},
        {1, 4, 90, (4u << 24) | (90u << 16) | 3000u, " ", "Windows 98 4.90.3000"}, // Me
        {1, 4, 10, (4u << 24) | (10u << 16) | 2222u, "A", "Windows 98 4.10.2222 A"},
        {1, 4, 0, (4u << 24) | 950u, "", "Windows 95 4.00.950"},
        {1, 5, 0, 7, "", "Windows 98 5.00.007"},
        {0, 3, 11, 0, "", "Windows 32s 3.11.000"},
        {3, 6, 1, 0, "18-amd64", "Windows Linux 6.01.000 18-amd64"},
        {9, 1, 2, 3, "", "Windows Unknown 1.02.003"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowsVersionText(c.platform, c.major, c.minor, c.build,
                                     QString::fromLatin1(c.servicePack)),
                  QString::fromLatin1(c.text))
            << c.text;
}

TEST(SystemVersionText, SplitsAKernelReleaseIntoNumbersAndRest) {
    // One dash after the numbers is dropped, while other text stays in the rest: a fourth number
    // keeps its dot, and "-generic" keeps its dash as no number came before it. Absent numbers are
    // 0, and one too large for 32 bits stops at 0xFFFFFFFF.
    const struct {
        const char* release;
        std::uint32_t major, minor, build;
        const char* rest;
    } cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0, "18-amd64"},
        {"5.15.133.1-microsoft-standard-WSL2", 5, 15, 133, ".1-microsoft-standard-WSL2"},
        {"6.8-rc1", 6, 8, 0, "rc1"},
        {"4.19.0+", 4, 19, 0, "+"},
        {"6.", 6, 0, 0, "."},
        {"-generic", 0, 0, 0, "-generic"},
        {"", 0, 0, 0, ""},
        {"99999999999.1.2", 0xFFFFFFFFu, 1, 2, ""},
    };
    for (const auto& c : cases) {
        const KernelRelease r = ParseKernelRelease(QString::fromLatin1(c.release));
        EXPECT_EQ(r.major, c.major) << c.release;
        EXPECT_EQ(r.minor, c.minor) << c.release;
        EXPECT_EQ(r.build, c.build) << c.release;
        EXPECT_EQ(r.rest, QString::fromLatin1(c.rest)) << c.release;
    }
}

TEST(SystemVersionText, DescribesTheRunningKernel) {
    utsname name{};
    ASSERT_EQ(uname(&name), 0);
    const KernelRelease r = ParseKernelRelease(QString::fromLatin1(name.release));
    EXPECT_EQ(SystemVersionText(),
              WindowsVersionText(kPlatformLinux, r.major, r.minor, r.build, r.rest));
    EXPECT_TRUE(SystemVersionText().startsWith("Windows Linux "))
        << SystemVersionText().toStdString();
}
