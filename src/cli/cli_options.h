#pragma once

#include "core/config/program_options.h"
#include "core/list/destinations.h"
#include "core/list/output_path.h"

#include <QSet>
#include <QString>
#include <QStringList>

// What the command line asks for, after every value was checked.
struct CliOptions {
    enum class Action { Convert, Info, Help, Version };

    Action action = Action::Convert;
    // --format, --freq, --mode, --bitrate, --ansi-tags/--unicode-tags, --chapters or
    // --split-chapters, and --segments (auto: one per core the batch leaves idle).
    ConversionSettings conversion;
    QString outputDir; // empty: beside each input
    // --flat, --existing, --name-pattern (checked), --copy-covers.
    bool keepFolderTree = true;
    ExistingOutput existing = ExistingOutput::Replace;
    QString namePattern;
    bool copyCovers = false;
    PortableNames portableNames = PortableNames::Automatic; // --portable-names
    int jobs = 0;                                           // 0: one per core
    bool quiet = false;
    QStringList files; // files and folders, as given
    // Arguments whose bytes are not valid UTF-8 (see command_line_text.h): refused by name.
    QSet<QString> notUtf8Names;
};

struct CliParseResult {
    CliOptions options;
    QString error; // non-empty: bad usage, nothing is to be done
};

// Parses the arguments after the program name. "--opt value" and "--opt=value" are both taken;
// "--" ends the options. --help and --version end the parsing where they stand.
// notUtf8Names are the arguments that stand for names which are not valid UTF-8.
CliParseResult ParseCommandLine(const QStringList& args, const QSet<QString>& notUtf8Names = {});

// Why a file named on the command line is refused before it is opened; empty when it is not.
QString RefusedNameReason(const CliOptions& options, const QString& file);

QString UsageText();
