#pragma once

// The built quenby-cli, run as a script would run it.

#include "test_support.h"

#include <QString>
#include <QStringList>

namespace clitest {

inline const QString kCli = QStringLiteral(QUENBY_BINARY_DIR "/src/quenby-cli");

inline testsupport::ProcessResult cli(const QStringList& args) {
    return testsupport::run(kCli, args);
}

} // namespace clitest
