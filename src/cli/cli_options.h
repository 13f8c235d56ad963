#pragma once

#include "conversion/output_path.h"
#include "conversion/program_options.h"

#include <QSet>
#include <QString>
#include <QStringList>

// What the command line asks for, after every value was checked.
struct CliOptions {
    enum class Action { Convert, Info, Help, Version };

    Action action = Action::Convert;
    OutputFormat format = OutputFormat::Mp3;
    QString outputDir; // empty: beside each input
    int sampleRate = options::kDefaultSampleRate;
    int mode = 1;                           // 0 mono, 1 stereo, as the options dialog numbers them
    int bitrate = options::kDefaultBitrate; // kbit/s
    bool unicodeTags = true;
    int jobs = 0; // 0: one per core
    bool quiet = false;
    bool chapters = false;      // chapter frames in each MP3's tag
    bool splitChapters = false; // one output per chapter, in a folder named after the input
    // Pieces one MP3 is encoded in at once; kAutoSegments: one per core the batch leaves idle.
    int segments = 1;
    static constexpr int kAutoSegments = 0;
    QStringList files;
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
