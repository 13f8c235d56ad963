// quenby-cli: the headless converter, on the same core as the window program.

#include "cli/batch_runner.h"
#include "cli/cli_options.h"
#include "cli/command_line_text.h"
#include "cli/info_command.h"
#include "cli/progress_reporter.h"
#include "cli/stop_signal.h"
#include "core/audio/audio_service.h"
#include "core/platform/program_settings.h"
#include "core/util/version.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr int kExitUsage = 2;

void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

} // namespace

int main(int argc, char** argv) {
    // Our own messages name the file and the reason; the decoder's notes would only repeat them.
    av_log_set_level(AV_LOG_QUIET);
    const CommandLineText commandLine = DecodeCommandLine(argc, argv);
    const CliParseResult parsed = ParseCommandLine(commandLine.args, commandLine.notUtf8);
    if (!parsed.error.isEmpty()) {
        print(stderr, QStringLiteral("quenby-cli: %1\nTry 'quenby-cli --help' for more.\n")
                          .arg(parsed.error));
        return kExitUsage;
    }
    const CliOptions& options = parsed.options;
    switch (options.action) {
    case CliOptions::Action::Help:
        print(stdout, UsageText());
        return 0;
    case CliOptions::Action::Version:
        print(stdout, QStringLiteral("quenby-cli %1\n%2\n")
                          .arg(version::kProgramVersion, audio::versionText()));
        return 0;
    case CliOptions::Action::Info:
    case CliOptions::Action::Convert:
        break;
    }
    // Tags in the legacy code page are read and written in the one the window program uses.
    const platform::SettingsStore settings(platform::kProgramSettingsKey);
    platform::applyCodePageSetting(settings);
    if (options.action == CliOptions::Action::Info) {
        ProgressReporter reporter(ProgressReporter::Style::Quiet, 0, 1, {});
        return RunInfo(options, reporter);
    }
    if (!audio::versionMatches()) {
        print(stderr, QStringLiteral("quenby-cli: the FFmpeg libraries do not match: %1\n")
                          .arg(audio::versionText()));
        return 1;
    }
    stopsignal::Scope signals;
    return RunBatch(options, platform::serverUrl(settings), signals);
}
