/*
 * Turns the argument list into a CliOptions or one error message, and holds the help text.
 * ParseCommandLine walks the arguments once through an ArgumentReader; options write straight into
 * the result, and the loop stops at the first error. A value is checked in the loop when it can be
 * judged alone; what depends on several options waits for validate, which runs once the loop has
 * ended without an error. The last step of validate may create the output folder, so parsing can
 * change the disk. Callers must look at the error before using the options, which may be half
 * filled when it is set.
 */
#include "cli/cli_options.h"

#include "core/list/name_pattern.h"
#include "core/util/path_text.h"
#include "core/util/string_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <unistd.h>

namespace {

// Upper limits for --jobs and --segments, both counted from 1. "--jobs 0" is refused, although 0
// is what the jobs field holds by default for one per core.
constexpr int kMaxJobs = 256;
constexpr int kMaxSegments = 64;

// Reads the value of an option given as "--opt value" or "--opt=value".
class ArgumentReader {
public:
    // Keeps a reference, not a copy: the list must outlive the reader.
    explicit ArgumentReader(const QStringList& args) : args_(args) {}

    // Has to be asked before take(), which does not check the range itself.
    bool atEnd() const { return next_ >= args_.size(); }
    QString take() { return args_[next_++]; }

    // An inline value wins, even an empty one: "--opt=" yields an empty text and no error.
    // Otherwise the next argument is consumed whatever it looks like, so "--mode --quiet" makes
    // "--quiet" the mode, which is then refused. An empty result means that `error` has been set,
    // so callers need no branch of their own for it.
    std::optional<QString> value(const QString& name, const std::optional<QString>& inlineValue,
                                 QString& error) {
        if (inlineValue)
            return inlineValue;
        if (atEnd()) {
            error = QStringLiteral("option %1 needs a value").arg(name);
            return std::nullopt;
        }
        return take();
    }

private:
    const QStringList& args_;
    // Index of the next argument to hand out. value() moves it too, so the parsing loop never sees
    // an option's value as an argument of its own.
    qsizetype next_ = 0;
};

// Gives the choices for an error message, such as "32000, 44100", in the order of the list.
QString joinNumbers(const QList<int>& numbers) {
    QStringList texts;
    for (const int n : numbers)
        texts << QString::number(n);
    return texts.join(QStringLiteral(", "));
}

// The --format words, in the format list's order, joined by `separator`.
QString formatWords(const QString& separator) {
    QStringList words;
    for (const OutputFormatInfo& info : outputFormats())
        words << QString(info.word);
    return words.join(separator);
}

// `chapters` and `split` are the flags as given: the settings hold one choice of the two.
QString badCombination(const CliOptions& o, bool chapters, bool split) {
    const ConversionSettings& c = o.conversion;
    // An explicit "--segments 1" is no segmentation, so it goes together with --split-chapters and
    // with WAV.
    const bool segmented = c.segments != 1;
    // Has to look at the flags: with both given, the settings already say Split and the clash
    // would no longer show.
    if (chapters && split)
        return QStringLiteral("--chapters and --split-chapters cannot be combined (each piece "
                              "of a split book is one chapter)");
    if (split && segmented)
        return QStringLiteral("--split-chapters and --segments cannot be combined");
    // Tested after the loop because --format may follow --chapters on the command line. Only the
    // tag-writing flag is refused here; --split-chapters passes with WAV.
    if (c.format == OutputFormat::Wav && chapters)
        return QStringLiteral("--chapters needs --format mp3 (WAV files get no tags)");
    if (c.format == OutputFormat::Wav && segmented)
        return QStringLiteral("--segments needs --format mp3 (WAV is written as it is decoded)");
    // An empty text means that the combination is fine; validate and readyOutputFolder report in
    // the same way.
    return {};
}

// Makes the output folder with its parents, as the window makes the folders it writes into;
// the last check, so that bad usage makes nothing.
QString readyOutputFolder(const QString& folder) {
    const QFileInfo info(folder);
    // exists() follows links and is false for one whose target is gone. isSymLink() catches that
    // case, so a dangling link is reported here instead of being taken for a folder still to be
    // made.
    if ((info.exists() || info.isSymLink()) && !info.isDir())
        return QStringLiteral("output folder %1 is not a folder").arg(folder);
    if (!info.exists()) {
        // makeFolders gets the path of an entry inside the folder, for "out" the path "out/_", and
        // returns a problem text or nothing.
        if (const std::optional<QString> problem =
                makeFolders(QDir(folder).filePath(QStringLiteral("_"))))
            return QStringLiteral("output folder %1: %2").arg(folder, *problem);
    }
    // Applies to a folder that was there before and to one just made, so that an unusable one ends
    // the run before any input is converted.
    if (!CanEnterFolder(folder))
        return QStringLiteral("output folder %1 cannot be entered").arg(folder);
    return {};
}

// Returns the first problem found, or an empty text. It runs for --info as well as for a
// conversion, so an --info call with a bad sample rate or without files is also bad usage. The MP3
// values are checked even with --format wav.
QString validate(const CliOptions& o, bool chapters, bool split) {
    const Mp3Settings& mp3 = o.conversion.mp3;
    if (!options::mp3SampleRates().contains(mp3.sampleRate))
        return QStringLiteral("sample rate %1 Hz is not offered (choose one of %2)")
            .arg(mp3.sampleRate)
            .arg(joinNumbers(options::mp3SampleRates()));
    // The offered bitrates depend on the sample rate, so the rate must have passed first. By the
    // ranges in the help text, 320 kbit/s goes with 44100 Hz but not with 22050 Hz. Since both
    // values are final here, "--bitrate 320 --freq 22050" and the reverse order give the same
    // answer.
    const QList<int> bitrates = options::mp3Bitrates(mp3.sampleRate);
    if (!bitrates.contains(mp3.bitrate))
        return QStringLiteral("bitrate %1 kbit/s is not offered at %2 Hz (choose one of %3)")
            .arg(mp3.bitrate)
            .arg(mp3.sampleRate)
            .arg(joinNumbers(bitrates));
    if (o.files.isEmpty())
        return QStringLiteral("no input files");
    if (const QString combination = badCombination(o, chapters, split); !combination.isEmpty())
        return combination;
    if (o.action == CliOptions::Action::Convert && o.notUtf8Names.contains(o.outputDir))
        return QStringLiteral("output folder %1: its name is not valid UTF-8").arg(o.outputDir);
    // Only a conversion makes the folder; --info ignores --output-dir. An empty name means beside
    // each input, where there is nothing to make.
    if (o.action == CliOptions::Action::Convert && !o.outputDir.isEmpty())
        return readyOutputFolder(o.outputDir);
    return {};
}

} // namespace

// When an option that sets a value is repeated, the last one wins. Errors are returned, not
// printed, and only the first mistake is named.
CliParseResult ParseCommandLine(const QStringList& args, const QSet<QString>& notUtf8Names) {
    CliParseResult result;
    CliOptions& o = result.options;
    // Stored before the loop so that even the early returns for --help and --version carry it, and
    // because validate and RefusedNameReason look names up there.
    o.notUtf8Names = notUtf8Names;
    // An alias for the result's own field: the branches below write to it, the loop condition
    // reads it, and no copy is needed before returning.
    QString& error = result.error;
    ArgumentReader reader(args);
    bool optionsEnded = false;
    // Kept apart from the conversion settings until the loop ends, because their single chapter
    // choice could not show that both flags were given.
    bool chapters = false;
    bool splitChapters = false;

    while (!reader.atEnd() && error.isEmpty()) {
        const QString arg = reader.take();
        // A lone "-" counts as a file name, and so does everything after "--": in "-- -a.m4a" the
        // last argument is a file, not an option.
        if (optionsEnded || !arg.startsWith(u'-') || arg == u"-") {
            o.files << arg;
            continue;
        }
        // Reached only for the first "--". A second one has been taken as a file name above, since
        // optionsEnded is tested before the text.
        if (arg == u"--") {
            optionsEnded = true;
            continue;
        }
        QString name = arg;
        std::optional<QString> inlineValue;
        // Splits at the first '=', so "--output-dir=a=b" gives the value "a=b". Arguments with a
        // single dash are left whole: "-h=x" is not help but an unknown option.
        if (const qsizetype eq = arg.indexOf(u'='); eq > 0 && arg.startsWith(u"--")) {
            name = arg.left(eq);
            inlineValue = arg.mid(eq + 1);
        }
        // For options without a value. "--quiet=no" becomes an error instead of silently switching
        // quiet on; `apply` runs only when no value was attached.
        const auto flag = [&](auto apply) {
            if (inlineValue)
                error = QStringLiteral("option %1 takes no value").arg(name);
            else
                apply();
        };

        // Returns at once, without validate, so help needs no input files and later arguments are
        // not looked at: "--help --bogus" shows the help, while "--bogus --help" reports the
        // unknown option. "--help=x" sets the error, and the loop then ends by its condition.
        if (name == u"--help" || name == u"-h") {
            flag([&] { o.action = CliOptions::Action::Help; });
            if (error.isEmpty())
                return result;
        } else if (name == u"--version") {
            flag([&] { o.action = CliOptions::Action::Version; });
            if (error.isEmpty())
                return result;
        } else if (name == u"--info") {
            // Unlike --help, this does not end the parsing: the files still have to be collected,
            // and validate still runs.
            flag([&] { o.action = CliOptions::Action::Info; });
        } else if (name == u"--quiet") {
            flag([&] { o.quiet = true; });
        } else if (name == u"--ansi-tags") {
            // Both tag flags write one field, so the later of the two decides.
            flag([&] { o.conversion.unicodeTags = false; });
        } else if (name == u"--unicode-tags") {
            flag([&] { o.conversion.unicodeTags = true; });
        } else if (name == u"--tags") {
            if (const auto v = reader.value(name, inlineValue, error)) {
                if (v->compare(u"all", Qt::CaseInsensitive) == 0)
                    o.conversion.allTags = true;
                else if (v->compare(u"list", Qt::CaseInsensitive) == 0)
                    o.conversion.allTags = false;
                else
                    error = QStringLiteral("tags %1 is not offered (choose all or list)").arg(*v);
            }
        } else if (name == u"--format") {
            if (const auto v = reader.value(name, inlineValue, error)) {
                // The message below draws its words from the format list, so a format added there
                // is named in it without an edit here.
                if (const std::optional<OutputFormat> format = formatForWord(*v))
                    o.conversion.format = *format;
                else
                    error = QStringLiteral("format %1 is not offered (choose %2)")
                                .arg(*v, formatWords(QStringLiteral(" or ")));
            }
        } else if (name == u"--mode") {
            if (const auto v = reader.value(name, inlineValue, error)) {
                if (v->compare(u"mono", Qt::CaseInsensitive) == 0)
                    o.conversion.mp3.mode = Mp3Mode::Mono;
                else if (v->compare(u"stereo", Qt::CaseInsensitive) == 0)
                    o.conversion.mp3.mode = Mp3Mode::Stereo;
                else
                    error =
                        QStringLiteral("mode %1 is not offered (choose mono or stereo)").arg(*v);
            }
        } else if (name == u"--freq") {
            if (const auto v = reader.value(name, inlineValue, error)) {
                // Only the form is checked here. Whether the rate is offered is for validate to
                // say, so "--freq 44000" passes this line and is refused there.
                if (const auto n = parseDigits(*v))
                    o.conversion.mp3.sampleRate = *n;
                else
                    error = QStringLiteral("sample rate %1 is not a number of Hz").arg(*v);
            }
        } else if (name == u"--bitrate") {
            if (const auto v = reader.value(name, inlineValue, error)) {
                // The range cannot be judged yet, because a --freq that changes it may still
                // follow.
                if (const auto n = parseDigits(*v))
                    o.conversion.mp3.bitrate = *n;
                else
                    error = QStringLiteral("bitrate %1 is not a number of kbit/s").arg(*v);
            }
        } else if (name == u"--gapless") {
            flag([&] { o.conversion.mp3.gapless = true; });
        } else if (name == u"--replaygain") {
            if (const auto v = reader.value(name, inlineValue, error)) {
                if (v->compare(u"track", Qt::CaseInsensitive) == 0)
                    o.conversion.mp3.replayGain = ReplayGain::Track;
                else if (v->compare(u"album", Qt::CaseInsensitive) == 0)
                    o.conversion.mp3.replayGain = ReplayGain::Album;
                else if (v->compare(u"off", Qt::CaseInsensitive) == 0)
                    o.conversion.mp3.replayGain = ReplayGain::Off;
                else
                    error = QStringLiteral(
                                "--replaygain %1 is not offered (choose track, album or off)")
                                .arg(*v);
            }
        } else if (name == u"--jobs") {
            if (const auto v = reader.value(name, inlineValue, error)) {
                const auto n = parseDigits(*v);
                // A text that is no number and a number out of range share one message: "x", "0"
                // and "257" all end in the error.
                if (n && *n >= 1 && *n <= kMaxJobs)
                    o.jobs = *n;
                else
                    error = QStringLiteral("jobs must be a number from 1 to %1, not %2")
                                .arg(kMaxJobs)
                                .arg(*v);
            }
        } else if (name == u"--chapters") {
            flag([&] { chapters = true; });
        } else if (name == u"--split-chapters") {
            flag([&] { splitChapters = true; });
        } else if (name == u"--segments") {
            if (const auto v = reader.value(name, inlineValue, error)) {
                const auto n = parseDigits(*v);
                // The word is compared before the number, as parseDigits has no use for "auto".
                // The setting then holds the marker kAutoSegments instead of a count. "0" and "65"
                // both fall through to the error.
                if (v->compare(u"auto", Qt::CaseInsensitive) == 0)
                    o.conversion.segments = ConversionSettings::kAutoSegments;
                else if (n && *n >= 1 && *n <= kMaxSegments)
                    o.conversion.segments = *n;
                else
                    error = QStringLiteral("segments must be auto or a number from 1 to %1, not %2")
                                .arg(kMaxSegments)
                                .arg(*v);
            }
        } else if (name == u"--output-dir") {
            if (const auto v = reader.value(name, inlineValue, error)) {
                // An empty outputDir means beside each input. Without this test "--output-dir="
                // would silently write there, for instance when a shell variable in the call is
                // not set.
                if (v->isEmpty())
                    error = QStringLiteral("option --output-dir needs a folder");
                else
                    o.outputDir = *v;
            }
        } else if (name == u"--flat") {
            flag([&] { o.keepFolderTree = false; });
        } else if (name == u"--copy-covers") {
            flag([&] { o.copyCovers = true; });
        } else if (name == u"--existing") {
            if (const auto v = reader.value(name, inlineValue, error)) {
                if (v->compare(u"replace", Qt::CaseInsensitive) == 0)
                    o.existing = ExistingOutput::Replace;
                else if (v->compare(u"skip", Qt::CaseInsensitive) == 0)
                    o.existing = ExistingOutput::Skip;
                else if (v->compare(u"keep-both", Qt::CaseInsensitive) == 0)
                    o.existing = ExistingOutput::KeepBoth;
                else if (v->compare(u"update", Qt::CaseInsensitive) == 0)
                    o.existing = ExistingOutput::Update;
                else
                    error = QStringLiteral("--existing %1 is not offered (choose replace, skip, "
                                           "keep-both or update)")
                                .arg(*v);
            }
        } else if (name == u"--portable-names") {
            if (const auto v = reader.value(name, inlineValue, error)) {
                if (v->compare(u"auto", Qt::CaseInsensitive) == 0)
                    o.portableNames = PortableNames::Automatic;
                else if (v->compare(u"always", Qt::CaseInsensitive) == 0)
                    o.portableNames = PortableNames::Always;
                else if (v->compare(u"never", Qt::CaseInsensitive) == 0)
                    o.portableNames = PortableNames::Never;
                else
                    error = QStringLiteral("--portable-names %1 is not offered (choose auto, "
                                           "always or never)")
                                .arg(*v);
            }
        } else if (name == u"--name-pattern") {
            if (const auto v = reader.value(name, inlineValue, error)) {
                // The pattern is stored only once patternProblem has found nothing to report, so
                // namePattern keeps its default after a bad one.
                if (const std::optional<QString> problem = patternProblem(*v))
                    error = QStringLiteral("name pattern \"%1\": %2").arg(*v, *problem);
                else
                    o.namePattern = *v;
            }
        } else {
            // `name` is without an inline value: "--foo=1" is reported as unknown option --foo.
            error = QStringLiteral("unknown option %1").arg(name);
        }
    }
    // Folds the two flags into the one setting and replaces its default, so no flag means None.
    // Both together give Split here for a moment, but validate then refuses them.
    o.conversion.chapters = splitChapters ? ChapterHandling::Split
                            : chapters    ? ChapterHandling::Keep
                                          : ChapterHandling::None;
    // Skipped after a parse error, which keeps the first message and makes sure that no output
    // folder is created for a faulty command line.
    if (error.isEmpty())
        error = validate(o, chapters, splitChapters);
    return result;
}

// Compares the exact text, so `file` must be spelled as it was decoded from the command line. A
// file found while searching a folder is not in this set; RunInfo keeps a set of its own for
// those.
QString RefusedNameReason(const CliOptions& options, const QString& file) {
    if (options.notUtf8Names.contains(file))
        return notUtf8Reason();
    return {};
}

// The words, rates, ranges and defaults are typed in here, not taken from the tables and constants
// that validate and the parser use, so a change to those needs a matching edit of this text. The
// limits of --jobs and --segments are named only in their error messages.
QString UsageText() {
    return QStringLiteral(
        "Usage: quenby-cli [OPTION]... FILE|FOLDER...\n"
        "       quenby-cli --info FILE|FOLDER...\n"
        "Converts MP4-family audio (.m4a, .m4b, .mp4, .3gp, .aac; AAC or Apple Lossless) to WAV\n"
        "or to constant-bitrate MP3 with the input's tags and cover pictures.\n"
        "\n"
        "  --format wav|mp3       output format (default mp3)\n"
        "  --output-dir DIR       write into DIR (made with its parents when missing)\n"
        "                         instead of beside each input; a FOLDER's files keep\n"
        "                         their tree below DIR/<the folder's name>/\n"
        "  --flat                 put a FOLDER's files straight into DIR, without the tree\n"
        "  --existing replace|skip|keep-both|update\n"
        "                         an output that exists from before is replaced (default),\n"
        "                         skipped without decoding its input, kept with the new\n"
        "                         one numbered: NAME (2).mp3, or replaced only when its\n"
        "                         input changed or other settings are chosen; a part left\n"
        "                         by a stopped run is converted again\n"
        "  --name-pattern PATTERN name each output from its tags; '/' makes folders:\n"
        "                         {artist} {albumartist} {album} {title} {genre} {year}\n"
        "                         (the four-digit year) {name} {track} {disc}, {track:02}\n"
        "                         for two digits at least; {albumartist|artist} takes the\n"
        "                         first that is set; a part in [brackets] drops out when a\n"
        "                         field in it is not set ([[ and ]] are brackets); e.g.\n"
        "                         \"{albumartist}/{album}/[{disc}-]{track:02} {title}\"\n"
        "  --portable-names auto|always|never\n"
        "                         make names that FAT, exFAT, NTFS and SMB drives can hold\n"
        "                         (\\ : * ? \" < > | and control characters become _, trailing\n"
        "                         dots and spaces go, CON, NUL, COM1... get a _): on such a\n"
        "                         drive (auto, the default), always, or never\n"
        "  --copy-covers          copy cover.*, folder.* and front.* (jpg, png) from each\n"
        "                         input's folder into its output folder\n"
        "  --freq HZ              MP3 sample rate: 48000, 44100 (default), 32000, 24000,\n"
        "                         22050, 16000, 12000, 11025 or 8000\n"
        "  --mode mono|stereo     MP3 channel mode (default stereo)\n"
        "  --bitrate KBPS         MP3 bitrate (default 128); 32 to 320 at 32000 Hz and above,\n"
        "                         8 to 160 below. At low bitrates LAME may choose a lower\n"
        "                         sample rate than --freq (96 kbit/s stereo at 44100 Hz gives\n"
        "                         32000 Hz); the \"Converted\" line then names the rate\n"
        "  --gapless              begin each MP3 with an Info frame that tells players the\n"
        "                         encoder's delay and padding, so they play exactly the\n"
        "                         input's samples, without a gap between tracks\n"
        "  --replaygain track|album|off\n"
        "                         measure the loudness while encoding (ITU-R BS.1770) and\n"
        "                         write ReplayGain 2.0 track values into each MP3's tag:\n"
        "                         REPLAYGAIN_TRACK_GAIN (to -18 LUFS), REPLAYGAIN_TRACK_PEAK\n"
        "                         (the sample peak, linear) and the reference loudness;\n"
        "                         album also writes REPLAYGAIN_ALBUM_GAIN and _PEAK, over\n"
        "                         the songs from one folder with the same album and album\n"
        "                         artist, once all of them converted (a split book: its\n"
        "                         pieces)\n"
        "  --ansi-tags            write ID3v2 texts in the single-byte code page\n"
        "  --unicode-tags         write ID3v2 texts as UTF-16 (default)\n"
        "  --tags all|list        all (default): every tag of the input with a place in\n"
        "                         ID3v2.3 (composer, sort names, MusicBrainz identifiers,\n"
        "                         ...); list: only the fields the list shows, lyrics,\n"
        "                         album artist, disc, tempo and the pictures\n"
        "  --jobs N               convert N files at once (default: one per processor core)\n"
        "  --chapters             also write the input's chapters into each MP3's tag\n"
        "                         (a table of contents and one chapter frame each)\n"
        "  --split-chapters       write one file per chapter into a folder named after the\n"
        "                         input: book/01 - Title.mp3, ... with the book's tags, the\n"
        "                         chapter's title and track n/total\n"
        "  --segments N|auto      encode each MP3 as N pieces at once, joined into one\n"
        "                         seamless stream (auto: one per core the batch leaves idle)\n"
        "  --quiet                show no progress (errors are still reported)\n"
        "  --info                 print each file's tags and duration as one JSON line (a\n"
        "                         FOLDER's input files one by one)\n"
        "  --help                 show this help\n"
        "  --version              show the version\n"
        "\n"
        "A FOLDER is searched with its subfolders for the input files (hidden ones left\n"
        "out), in natural order; folders that cannot be read are named in the summary.\n"
        "Each output is named after its input with the extension .wav or .mp3. Two inputs\n"
        "never write one output in a run: the later one gets NAME (2).mp3 and a warning\n"
        "naming the first. Files inside the output folder are left out of a FOLDER.\n"
        "On a terminal the progress shows the speed (times real time) and the time left.\n"
        "Exit status: 0 all converted or skipped, 1 some failed or a folder could not be\n"
        "read, 2 bad usage, 130 stopped by Ctrl+C,\n"
        "SIGTERM or a closed terminal (SIGHUP).\n");
}
