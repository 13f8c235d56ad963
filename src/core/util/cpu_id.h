#pragma once

// Processor name, vendor and clock frequency, recorded in the settings when the program ends.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

struct TCpuInfo {
    QString Name;                // the brand string, blanks kept, up to its first NUL (≤ 48)
    QString Vendor;              // the 12-character vendor identification
    std::uint16_t Frequency = 0; // MHz; 0 when not measured
};

struct CpuidRegisters {
    std::uint32_t eax = 0;
    std::uint32_t ebx = 0;
    std::uint32_t ecx = 0;
    std::uint32_t edx = 0;
};

// What the identification asks of the machine. MachineCpuProbe() reads the real processor;
// another probe lets the branches that this machine never takes be exercised.
struct CpuProbe {
    std::function<bool()> hasCpuid;
    std::function<CpuidRegisters(std::uint32_t leaf)> cpuid;
    std::function<std::uint64_t()> timeStampCounter;
    std::function<std::int64_t()> milliseconds; // a monotonic clock
    std::function<void(std::int64_t)> sleepMilliseconds;
    int processorType = 0; // the operating system's processor type: 386, 486, 586, 8664, …
};

CpuProbe MachineCpuProbe();

using CpuWarning = std::function<void(const QString&)>;

// Identifies the processor. Blocks for about one second to measure the clock. Without CPUID,
// warn (when given) gets the warning text and the result names an unidentified processor.
// Empty when the processor reports extended leaves but no brand string.
std::optional<TCpuInfo> GetCpuInfo(const CpuWarning& warn = {});
std::optional<TCpuInfo> GetCpuInfo(const CpuProbe& probe, const CpuWarning& warn = {});

// The time-stamp counter's cycles over one measured second, in MHz. The full 64-bit difference is
// used, so processors of 4295 MHz and more are measured right; the result is capped at 65535.
std::uint16_t MeasureCpuFrequency(const CpuProbe& probe);
