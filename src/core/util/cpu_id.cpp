/*
 * Identifies the processor through CPUID and measures its clock by counting time-stamp ticks over
 * about a second. Access to the machine goes through the functions of a CpuProbe, which GetCpuInfo
 * questions in a fixed order: whether CPUID exists, then the family and the highest extended leaf,
 * then name, vendor and, where it applies, speed. Earlier answers decide which later questions may
 * be asked.
 */
#include "core/util/cpu_id.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define QUENBY_HAS_X86 1
#endif

namespace {

constexpr std::uint32_t kExtendedBase = 0x80000000u;
constexpr std::uint32_t kLastBrandLeaf = 0x80000004u;

// Appends the low byte first, the order in which CPUID packs text: 0x64636261 becomes "abcd".
void appendRegister(QByteArray& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((value >> shift) & 0xFFu));
}

QString vendorOf(const CpuProbe& probe) {
    const CpuidRegisters leaf0 = probe.cpuid(0);
    QByteArray bytes;
    // The vendor text runs through EBX, EDX, ECX in that order, not in the order of the struct's
    // fields.
    appendRegister(bytes, leaf0.ebx);
    appendRegister(bytes, leaf0.edx);
    appendRegister(bytes, leaf0.ecx);
    return QString::fromLatin1(bytes);
}

std::optional<QString> brandOf(const CpuProbe& probe, std::uint32_t maxExtendedLeaf) {
    // Leaves beyond the highest one answer with unrelated data; no name is better than that.
    if (maxExtendedLeaf < kLastBrandLeaf)
        return std::nullopt;
    QByteArray bytes;
    // Three leaves of four registers with four bytes each give the 48 bytes of the brand string.
    for (std::uint32_t leaf = kExtendedBase + 2; leaf <= kLastBrandLeaf; ++leaf) {
        const CpuidRegisters r = probe.cpuid(leaf);
        appendRegister(bytes, r.eax);
        appendRegister(bytes, r.ebx);
        appendRegister(bytes, r.ecx);
        appendRegister(bytes, r.edx);
    }
    // The padding NULs would end the text wherever it is stored; leading blanks stay.
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    return QString::fromLatin1(bytes);
}

QString genericName(int processorType) {
    switch (processorType) {
    case 386:
        return QStringLiteral("Generic 386 CPU");
    case 486:
        return QStringLiteral("Generic 486 CPU");
    case 586:
        return QStringLiteral("Pentium Class CPU");
    default:
        return QStringLiteral("Unknown CPU");
    }
}

// Returns once the elapsed time reaches atLeast or, with strictly set, has passed it. A wait of
// 1000 ms sleeps for 990 first and polls the rest; one of 20 ms or less is polled throughout, as
// is any wait when the probe has no sleep function.
void waitUntil(const CpuProbe& probe, std::int64_t start, std::int64_t atLeast, bool strictly) {
    for (;;) {
        const std::int64_t elapsed = probe.milliseconds() - start;
        if (strictly ? elapsed > atLeast : elapsed >= atLeast)
            return;
        // Sleep through most of the wait; poll the last few milliseconds to keep the edge sharp.
        const std::int64_t remaining = atLeast - elapsed;
        if (remaining > 20 && probe.sleepMilliseconds)
            probe.sleepMilliseconds(remaining - 10);
    }
}

std::uint64_t serialisedCounter(const CpuProbe& probe) {
    probe.cpuid(0); // keeps earlier instructions from running past the counter read
    return probe.timeStampCounter();
}

} // namespace

CpuProbe MachineCpuProbe() {
    CpuProbe probe;
    probe.milliseconds = [] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
    };
    probe.sleepMilliseconds = [](std::int64_t ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
#ifdef QUENBY_HAS_X86
    probe.hasCpuid = [] {
#if defined(__x86_64__)
        // CPUID exists when bit 21 of the flags register can be flipped.
        constexpr unsigned long long kIdFlag = 1ull << 21;
        const unsigned long long original = __readeflags();
        __writeeflags(original ^ kIdFlag);
        const unsigned long long flipped = __readeflags();
        __writeeflags(original);
        return ((original ^ flipped) & kIdFlag) != 0;
#else
        return __get_cpuid_max(0, nullptr) != 0;
#endif
    };
    probe.cpuid = [](std::uint32_t leaf) {
        CpuidRegisters r;
        __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    };
    probe.timeStampCounter = [] { return static_cast<std::uint64_t>(__rdtsc()); };
#if defined(__x86_64__)
    probe.processorType = 8664;
#else
    probe.processorType = 586;
#endif
#else
    probe.hasCpuid = [] { return false; };
    probe.cpuid = [](std::uint32_t) { return CpuidRegisters{}; };
    probe.timeStampCounter = [] { return std::uint64_t{0}; };
#endif
    return probe;
}

std::uint16_t MeasureCpuFrequency(const CpuProbe& probe) {
    const std::int64_t t0 = probe.milliseconds();
    waitUntil(probe, t0, 2, false);
    const std::uint64_t c0 = serialisedCounter(probe);
    const std::int64_t t1 = probe.milliseconds();
    waitUntil(probe, t1, 1000, true);
    const std::uint64_t c1 = serialisedCounter(probe);
    // The unsigned difference stays right even if the counter wraps once between the readings.
    // Ticks per second divided by a million are MHz: 3,000,000,000 gives 3000.
    const std::uint64_t megahertz = (c1 - c0) / 1'000'000u;
    // Capped before the cast, which would otherwise keep only the low 16 bits and turn 65536 into
    // 0.
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(megahertz, 65535u));
}

std::optional<TCpuInfo> GetCpuInfo(const CpuProbe& probe, const CpuWarning& warn) {
    TCpuInfo info;
    // Must come first: where CPUID is missing, the queries below cannot be run.
    if (!probe.hasCpuid()) {
        if (warn)
            warn(QStringLiteral("This CPU does not support the CPUID instruction!!!"));
        info.Name = QStringLiteral("Unidentified CPU");
        info.Vendor = QStringLiteral("Unidentified");
        info.Frequency = 0;
        return info;
    }
    // Bits 8 to 11 hold the base family: 0x000306A9 gives 6.
    const std::uint32_t family = (probe.cpuid(1).eax >> 8) & 0x0Fu;
    const std::uint32_t maxExtendedLeaf = probe.cpuid(kExtendedBase).eax;
    // A highest leaf of 0x80000008 leaves 8 here, so extended leaves exist; 0x80000000 leaves 0.
    const bool hasExtendedLeaves = (maxExtendedLeaf & ~kExtendedBase) != 0;
    if (hasExtendedLeaves) {
        const std::optional<QString> brand = brandOf(probe, maxExtendedLeaf);
        // Reached with, say, 0x80000001 as the highest leaf; returning here also spares the
        // one-second measurement.
        if (!brand)
            return std::nullopt;
        info.Name = *brand;
        info.Vendor = vendorOf(probe);
        info.Frequency = MeasureCpuFrequency(probe);
    } else {
        info.Name = genericName(probe.processorType);
        info.Vendor = vendorOf(probe);
        // The time-stamp counter came with family 5, so it is not read on older ones and 0 stands
        // for not measured.
        info.Frequency = family > 4 ? MeasureCpuFrequency(probe) : 0;
    }
    return info;
}

std::optional<TCpuInfo> GetCpuInfo(const CpuWarning& warn) {
    return GetCpuInfo(MachineCpuProbe(), warn);
}
