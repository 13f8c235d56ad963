/*
 * Compares the first command-line argument with three exact words and, on a match, prints the
 * answer as UTF-8 and returns an exit status. Otherwise the result is empty and the caller goes on
 * to start the window. Only the language listing creates a Qt application object, which is gone
 * again before the function returns.
 */
#include "gui/app/program_info.h"

#include "core/audio/audio_service.h"
#include "core/i18n/language_file.h"
#include "core/platform/program_folder.h"
#include "core/util/version.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

const char* const kUsage =
    "Usage: quenby [FILE|FOLDER]...\n"
    "       quenby /convert FORMAT FILE...\n"
    "Converts MP4-family audio (.m4a, .m4b, .mp4, .aac, .3gp; AAC or Apple Lossless) to WAV\n"
    "or to constant-bitrate MP3 with the input's tags and cover pictures, in a window.\n"
    "\n"
    "  FILE|FOLDER...           add the files to the input list, and the input files of\n"
    "                           each folder and its subfolders, as Add Folder does\n"
    "  /convert FORMAT FILE...  convert the files as soon as the window shows, beside the\n"
    "                           inputs: FORMAT MP3 gives MP3 files, any other word WAV files\n"
    "  --languages              list the language files the window can use and their folder\n"
    "  --help                   show this help\n"
    "  --version                show the version\n"
    "\n"
    "Settings are kept in $XDG_CONFIG_HOME/Velmora/QuenbyApp.ini (default ~/.config).\n"
    "For conversion without a window see 'quenby-cli --help'.\n";

// The length is taken from the UTF-8 bytes, not the text: "é" is one QChar but two bytes.
void print(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

// The folder the window reads its language files from, and the names its Language menu shows.
int listLanguages(int argc, char* argv[]) {
    // applicationDirPath() needs an application object; the core one works without a display.
    const QCoreApplication app(argc, argv);
    const QString folder = platform::ProgramDataFolder(QCoreApplication::applicationDirPath());
    const QStringList names = i18n::languageMenuNames(folder);
    if (names.isEmpty()) {
        print(QStringLiteral("No language files (*.lng) in %1\n").arg(folder));
        return 1;
    }
    // One arg() call fills both places, so a "%2" inside the folder path is not replaced in turn.
    print(QStringLiteral("Language files in %1\n%2\n").arg(folder, names.join(u'\n')));
    return 0;
}

} // namespace

std::optional<int> answerInfoOption(int argc, char* argv[]) {
    if (argc < 2)
        return std::nullopt;
    // As a QByteArray the option is compared by content; == on two char pointers would compare
    // addresses.
    const QByteArray option(argv[1]);
    if (option == "--help") {
        print(QString::fromUtf8(kUsage));
        return 0;
    }
    if (option == "--version") {
        print(
            QStringLiteral("quenby %1\n%2\n").arg(version::kProgramVersion, audio::versionText()));
        return 0;
    }
    if (option == "--languages")
        return listLanguages(argc, argv);
    // Files, folders and unknown options end here, as does "quenby a.m4a --help", since only
    // argv[1] is looked at.
    return std::nullopt;
}
