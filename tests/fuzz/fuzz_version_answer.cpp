// Feeds any bytes to the version answer's line search and parser.
#include "update/version_protocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray answer(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const update::VersionAnswer parsed =
        update::parseAnswerLine(update::findProgramLine(answer, QStringLiteral("quenby-app")));
    if (parsed.valid && (parsed.LatestVersion.isEmpty() || parsed.LatestBuild.isEmpty()))
        __builtin_trap();
    return 0;
}
