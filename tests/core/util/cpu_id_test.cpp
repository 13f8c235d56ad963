/*
 * Checks processor identification and frequency measurement, first against a fake processor and
 * then on the real machine. A test fills in the fake's registers and settings, and probe() turns
 * them into the callbacks that GetCpuInfo and MeasureCpuFrequency call. The fake clock and cycle
 * counter derive from one shared microsecond count, so a measured second passes without real
 * waiting. The last test, for x86-64, compares the result with /proc/cpuinfo and a separate
 * reading of the time stamp counter.
 */
#include "core/util/cpu_id.h"

#include "qt_printers.h"
#include "test_support.h"

#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace {

// Packs four characters as a little-endian register holds them, going backwards so that text[0]
// ends in the low byte: "Genu" gives 0x756E6547. The cast to unsigned char stops a byte above 0x7F
// from sign-extending over the others.
std::uint32_t fourChars(const char* text) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(text[i]);
    return value;
}

// A processor that answers from a table, with a clock that moves 100 µs per reading and a
// counter running at a chosen rate. Sleeping moves the clock on.
struct FakeProcessor {
    QMap<std::uint32_t, CpuidRegisters> leaves;
    bool cpuid = true;
    std::uint64_t cyclesPerMillisecond = 3'000'000;
    int processorType = 8664;
    std::int64_t microseconds = 1'000'000;

    void setVendor(const char* vendor) { // 12 characters: EBX, EDX, ECX
        leaves[0].ebx = fourChars(vendor);
        leaves[0].edx = fourChars(vendor + 4);
        leaves[0].ecx = fourChars(vendor + 8);
    }
    void setBrand(const QByteArray& brand) { // up to 48 bytes, NUL-padded
        // The true argument cuts a longer text to 48 bytes, so the three 16-byte reads below stay
        // within the buffer for any input.
        QByteArray padded = brand.leftJustified(48, '\0', true);
        for (int leaf = 0; leaf < 3; ++leaf) {
            // The brand is spread over leaves 0x80000002 to 0x80000004, 16 bytes in each.
            CpuidRegisters& r = leaves[0x80000002u + leaf];
            const char* p = padded.constData() + 16 * leaf;
            r = {fourChars(p), fourChars(p + 4), fourChars(p + 8), fourChars(p + 12)};
        }
    }

    // The callbacks capture this, so the fake must outlive the probe and must not be moved while
    // it is in use. Changes to cpuid, leaves or the rate reach an existing probe, but
    // processorType is copied here and has to be set beforehand.
    CpuProbe probe() {
        CpuProbe p;
        p.hasCpuid = [this] { return cpuid; };
        // value() returns default registers for a leaf not in the table and, unlike operator[],
        // does not add it.
        p.cpuid = [this](std::uint32_t leaf) { return leaves.value(leaf); };
        p.timeStampCounter = [this] {
            // Cycles are microseconds times the rate over 1000: at 3,000,000 cycles per ms,
            // 1,000,000 µs gives 3,000,000,000. Multiplying first keeps the fraction of a
            // millisecond.
            return static_cast<std::uint64_t>(microseconds) * cyclesPerMillisecond / 1000;
        };
        p.milliseconds = [this] {
            // Reading the clock advances it, so a loop that polls for a time to pass ends even if
            // it never sleeps.
            microseconds += 100;
            return microseconds / 1000;
        };
        p.sleepMilliseconds = [this](std::int64_t ms) { microseconds += ms * 1000; };
        p.processorType = processorType;
        return p;
    }
};

FakeProcessor modernProcessor() {
    FakeProcessor cpu;
    cpu.setVendor("GenuineIntel");
    // The family sits in bits 8 to 11, the digit 6 in 0x906EA.
    cpu.leaves[1].eax = 0x000906EA; // family 6
    // The highest extended leaf. It must be at least 0x80000004 for the brand to be readable.
    cpu.leaves[0x80000000u].eax = 0x80000008u;
    cpu.setBrand("       Intel(R) Core(TM) i7 CPU  ");
    return cpu;
}

} // namespace

TEST(CpuInfo, AssemblesBrandAndVendorFromTheRegistersInOrder) {
    FakeProcessor cpu = modernProcessor();
    const auto info = GetCpuInfo(cpu.probe());
    ASSERT_TRUE(info.has_value());
    // Leading and trailing blanks of the brand are kept; the NUL padding is not.
    EXPECT_EQ(info->Name, QString("       Intel(R) Core(TM) i7 CPU  "));
    EXPECT_EQ(info->Vendor, QString("GenuineIntel"));
    EXPECT_NEAR(info->Frequency, 3000, 10);
}

TEST(CpuInfo, MeasuresFrequenciesBeyondThirtyTwoBitsOfCycles) {
    const struct {
        std::uint64_t cyclesPerMillisecond;
        // One second at 5,200,000 cycles per ms is 5.2e9 cycles, more than 2^32 (about 4.295e9),
        // while 4,294,000 stays just below. The last row would be 70,000 MHz and is capped at
        // 65535.
        int megahertz;
    } cases[] = {
        {800'000, 800},
        {4'294'000, 4294},
        {5'200'000, 5200},
        {70'000'000, 65535},
    };
    for (const auto& c : cases) {
        FakeProcessor cpu = modernProcessor();
        cpu.cyclesPerMillisecond = c.cyclesPerMillisecond;
        // The measured second is a little over 1000 ms, never under.
        EXPECT_GE(MeasureCpuFrequency(cpu.probe()), c.megahertz) << c.megahertz;
        // Allows half a percent plus one for the extra clock steps: 800 MHz may read as up to 805.
        // The cap applies to the upper bound too.
        EXPECT_LE(MeasureCpuFrequency(cpu.probe()),
                  std::min(c.megahertz + c.megahertz / 200 + 1, 65535))
            << c.megahertz;
    }
}

TEST(CpuInfo, WithoutExtendedLeavesNamesTheProcessorType) {
    const struct {
        int processorType;
        std::uint32_t family;
        const char* name;
        bool measured;
    } cases[] = {
        {386, 3, "Generic 386 CPU", false},
        {486, 4, "Generic 486 CPU", false},
        {586, 5, "Pentium Class CPU", true},
        {8664, 6, "Unknown CPU", true},
    };
    for (const auto& c : cases) {
        FakeProcessor cpu;
        cpu.setVendor("AuthenticAMD");
        cpu.processorType = c.processorType;
        cpu.leaves[1].eax = c.family << 8;
        // Reporting 0x80000000 as the highest extended leaf means there are none above it, so the
        // name comes from the processor type instead of a brand.
        cpu.leaves[0x80000000u].eax = 0x80000000u;
        const auto info = GetCpuInfo(cpu.probe());
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->Name, QString(c.name));
        EXPECT_EQ(info->Vendor, QString("AuthenticAMD"));
        EXPECT_EQ(info->Frequency != 0, c.measured) << c.name;
    }
}

TEST(CpuInfo, WithoutCpuidWarnsAndNamesAnUnidentifiedProcessor) {
    FakeProcessor cpu = modernProcessor();
    cpu.cpuid = false;
    QStringList warnings;
    const auto info = GetCpuInfo(cpu.probe(), [&](const QString& text) { warnings << text; });
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(warnings, QStringList{"This CPU does not support the CPUID instruction!!!"});
    EXPECT_EQ(info->Name, QString("Unidentified CPU"));
    EXPECT_EQ(info->Vendor, QString("Unidentified"));
    EXPECT_EQ(info->Frequency, 0);
    EXPECT_TRUE(GetCpuInfo(cpu.probe()).has_value()); // no warning hook: nothing to show
}

TEST(CpuInfo, FailsWhenExtendedLeavesStopBeforeTheBrand) {
    FakeProcessor cpu = modernProcessor();
    // Extended leaves exist here but end before 0x80000002. That gives no result at all, unlike
    // the case without extended leaves, which falls back to a generic name.
    cpu.leaves[0x80000000u].eax = 0x80000001u;
    EXPECT_FALSE(GetCpuInfo(cpu.probe()).has_value());
}

#if defined(__x86_64__)
namespace {

QString cpuinfoField(const QByteArray& cpuinfo, const char* field) {
    // MultilineOption lets ^ and $ match at each line, and \s* absorbs the padding before the
    // colon. With several processors listed the first match counts; a missing field gives an empty
    // string.
    const QRegularExpression line(QString("^%1\\s*: (.*)$").arg(field),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromLatin1(cpuinfo)).captured(1);
}

// Counter cycles per microsecond over a short interval of the system's monotonic clock.
double counterMegahertz() {
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t c0 = __rdtsc();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::uint64_t c1 = __rdtsc();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    // Divides by the time that really passed, since a sleep can overrun: 900,000,000 cycles in
    // 300,000 µs is 3000 MHz.
    return static_cast<double>(c1 - c0) / static_cast<double>(micros);
}

} // namespace

TEST(CpuInfo, IdentifiesThisMachinesProcessor) {
    const QByteArray cpuinfo = testsupport::readFile("/proc/cpuinfo");
    ASSERT_FALSE(cpuinfo.isEmpty());
    QStringList warnings;
    const auto info = GetCpuInfo([&](const QString& text) { warnings << text; });
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(info->Vendor, cpuinfoField(cpuinfo, "vendor_id"));
    // The kernel may dress up "model name" (virtual machines do), so only the brand's form is
    // checked: printable text of at most 48 characters.
    EXPECT_FALSE(info->Name.trimmed().isEmpty());
    EXPECT_LE(info->Name.size(), 48);
    for (const QChar c : info->Name)
        EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7F) << info->Name.toStdString();
    const double expected = counterMegahertz();
    EXPECT_NEAR(info->Frequency, expected, expected * 0.1);
}
#endif
