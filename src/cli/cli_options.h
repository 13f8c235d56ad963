#pragma once

#include "conversion/output_path.h"
#include "conversion/program_options.h"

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
    QStringList files;
};

struct CliParseResult {
    CliOptions options;
    QString error; // non-empty: bad usage, nothing is to be done
};

// Parses the arguments after the program name. "--opt value" and "--opt=value" are both taken;
// "--" ends the options. --help and --version end the parsing where they stand.
CliParseResult ParseCommandLine(const QStringList& args);

QString UsageText();

// True when the program can enter the folder (it exists and may be searched), as a run needs of
// its output folder before every file.
bool CanEnterFolder(const QString& folder);
