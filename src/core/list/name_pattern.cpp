#include "core/list/name_pattern.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// One field a placeholder asks for, with its minimum digits.
struct Field {
    QString key;
    int width = 0;
};

// One piece of a pattern element: literal text, or a placeholder with its fields (more than one
// for "{albumartist|artist}": the first that is set).
struct Token {
    QString text;
    std::vector<Field> fields; // empty for literal text
};

// A run of tokens; an optional one ("[{disc}-]") drops out when a field in it is not set.
struct Segment {
    std::vector<Token> tokens;
    bool optional = false;
};
using Element = std::vector<Segment>;

struct ParsedPattern {
    std::vector<Element> elements;
    QString problem;
};

const QStringList& textKeys() {
    static const QStringList keys{"artist", "albumartist", "album", "title",
                                  "genre",  "year",        "name"};
    return keys;
}

bool isControl(QChar c) {
    return c.category() == QChar::Other_Control;
}

// A field's key and width, or nothing for an unknown one.
std::optional<Field> field(const QString& inner) {
    if (textKeys().contains(inner) || inner == u"track" || inner == u"disc")
        return Field{inner, 0};
    static const QRegularExpression padded(QStringLiteral("^(track|disc):0([1-9])$"));
    const QRegularExpressionMatch match = padded.match(inner);
    if (!match.hasMatch())
        return std::nullopt;
    return Field{match.captured(1), match.captured(2).toInt()};
}

ParsedPattern parse(const QString& pattern) {
    ParsedPattern parsed;
    const auto refuse = [&](const QString& problem) {
        parsed.problem = problem;
        parsed.elements.clear();
        return parsed;
    };
    if (pattern.trimmed().isEmpty())
        return refuse(QStringLiteral("the name pattern is empty"));
    if (pattern.startsWith(u'/'))
        return refuse(QStringLiteral("the name pattern \"%1\" is an absolute path; it names files "
                                     "below the output folder")
                          .arg(pattern));
    if (std::any_of(pattern.begin(), pattern.end(), isControl))
        return refuse(QStringLiteral("the name pattern holds a control character"));
    for (const QString& part : pattern.split(u'/')) {
        if (part.trimmed().isEmpty())
            return refuse(QStringLiteral("the name pattern \"%1\" has an empty folder or file name")
                              .arg(pattern));
        if (part == u"." || part == u"..")
            return refuse(QStringLiteral("the name pattern \"%1\" has \"%2\" as a folder or file "
                                         "name; it would not make a folder of its own")
                              .arg(pattern, part));
        if (part.startsWith(u'.'))
            return refuse(QStringLiteral("the name \"%1\" in the name pattern starts with a dot, "
                                         "which would hide the file or folder")
                              .arg(part));
        Element element(1);
        QString literal;
        const auto endLiteral = [&] {
            if (!literal.isEmpty())
                element.back().tokens.push_back(Token{std::exchange(literal, {}), {}});
        };
        for (qsizetype i = 0; i < part.size(); ++i) {
            const QChar c = part[i];
            const bool doubled = i + 1 < part.size() && part[i + 1] == c;
            if ((c == u'[' || c == u']') && doubled) {
                // "[[" and "]]" stand for the bracket itself.
                literal += c;
                ++i;
                continue;
            }
            if (c == u'[' || c == u']') {
                const bool opens = c == u'[';
                if (opens == element.back().optional)
                    return refuse(
                        opens ? QStringLiteral("the name pattern \"%1\" has a '[' inside a part "
                                               "in brackets, or one without its ']' in the same "
                                               "folder or file name (\"[[\" is a '[')")
                                    .arg(pattern)
                              : QStringLiteral("the name pattern \"%1\" has a ']' without its "
                                               "'[' (\"]]\" is a ']')")
                                    .arg(pattern));
                endLiteral();
                element.push_back(Segment{{}, opens});
                continue;
            }
            if (c == u'}')
                return refuse(QStringLiteral("the name pattern \"%1\" has a '}' without its '{'")
                                  .arg(pattern));
            if (c != u'{') {
                literal += c;
                continue;
            }
            const qsizetype close = part.indexOf(u'}', i + 1);
            const qsizetype nextOpen = part.indexOf(u'{', i + 1);
            if (close < 0 || (nextOpen >= 0 && nextOpen < close))
                return refuse(QStringLiteral("the name pattern \"%1\" has a '{' without its '}'")
                                  .arg(pattern));
            Token token;
            for (const QString& inner : part.mid(i + 1, close - i - 1).split(u'|')) {
                const std::optional<Field> known = field(inner);
                if (!known)
                    return refuse(QStringLiteral("the name pattern has an unknown placeholder "
                                                 "\"{%1}\"; known are {artist} {albumartist} "
                                                 "{album} {title} {track} {track:02} {disc} "
                                                 "{year} {genre} {name}, and {a|b} for the "
                                                 "first of them that is set")
                                      .arg(part.mid(i + 1, close - i - 1)));
                token.fields.push_back(*known);
            }
            endLiteral();
            element.back().tokens.push_back(std::move(token));
            i = close;
        }
        if (element.back().optional)
            return refuse(QStringLiteral("the name pattern \"%1\" has a '[' without its ']' in "
                                         "the same folder or file name (\"[[\" is a '[')")
                              .arg(pattern));
        endLiteral();
        parsed.elements.push_back(std::move(element));
    }
    return parsed;
}

// A tag value fit for a name: no folder separator, no control characters (NUL among them).
QString cleanValue(const QString& value) {
    QString clean = value;
    for (QChar& c : clean) {
        if (c == u'/')
            c = u'-';
        else if (isControl(c))
            c = u' ';
    }
    return clean.trimmed();
}

QString inputName(const QString& source) {
    const QString name = QFileInfo(source).fileName();
    // As for the output name: a dot that starts the name marks a hidden file, not an extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// The year of a date as ID3v1 and TYER keep it: its four digits standing on their own
// ("2001-05-01T00:00:00Z", "05/01/2001", "2001"); empty when there are none.
QString fourDigitYear(const QString& date) {
    static const QRegularExpression year(QStringLiteral("(?<![0-9])[0-9]{4}(?![0-9])"));
    return year.match(date).captured(0);
}

// A field's value, or an empty text when it is not set (a number 0 among them).
QString fieldValue(const Field& field, const NameTags& tags, const QString& source) {
    if (field.key == u"track" || field.key == u"disc") {
        const int number = field.key == u"track" ? tags.track : tags.disc;
        return number > 0 ? QString::number(number).rightJustified(field.width, u'0') : QString();
    }
    if (field.key == u"artist")
        return cleanValue(tags.artist);
    if (field.key == u"albumartist") {
        const QString albumArtist = cleanValue(tags.albumArtist);
        return albumArtist.isEmpty() ? cleanValue(tags.artist) : albumArtist;
    }
    if (field.key == u"album")
        return cleanValue(tags.album);
    if (field.key == u"title")
        return cleanValue(tags.title);
    if (field.key == u"genre")
        return cleanValue(tags.genre);
    if (field.key == u"year")
        return fourDigitYear(cleanValue(tags.year));
    return cleanValue(inputName(source));
}

// What stands for a field that is not set, outside brackets.
QString unknownValue(const Field& field) {
    if (field.key == u"track" || field.key == u"disc")
        return QString(qMax(1, field.width), u'0');
    if (field.key == u"artist" || field.key == u"albumartist")
        return QStringLiteral("Unknown Artist");
    if (field.key == u"album")
        return QStringLiteral("Unknown Album");
    if (field.key == u"title")
        return QStringLiteral("Unknown Title");
    if (field.key == u"genre")
        return QStringLiteral("Unknown Genre");
    if (field.key == u"year")
        return QStringLiteral("Unknown Year");
    return QStringLiteral("Unknown Name");
}

// The first field of the placeholder that is set; empty when none is.
QString value(const Token& token, const NameTags& tags, const QString& source) {
    for (const Field& field : token.fields) {
        if (QString text = fieldValue(field, tags, source); !text.isEmpty())
            return text;
    }
    return {};
}

QString elementName(const Element& element, const NameTags& tags, const QString& source) {
    QString name;
    for (const Segment& segment : element) {
        QString text;
        bool complete = true;
        for (const Token& token : segment.tokens) {
            if (token.fields.empty()) {
                text += token.text;
                continue;
            }
            QString set = value(token, tags, source);
            if (set.isEmpty()) {
                complete = false;
                set = unknownValue(token.fields.back());
            }
            text += set;
        }
        if (complete || !segment.optional)
            name += text;
    }
    return name.trimmed();
}

} // namespace

std::optional<QString> patternProblem(const QString& pattern) {
    const ParsedPattern parsed = parse(pattern);
    if (parsed.problem.isEmpty())
        return std::nullopt;
    return parsed.problem;
}

QString patternPath(const QString& pattern, const NameTags& tags, const QString& source,
                    OutputFormat format) {
    const ParsedPattern parsed = parse(pattern);
    if (!parsed.problem.isEmpty())
        return {};
    QStringList names;
    for (std::size_t i = 0; i < parsed.elements.size(); ++i) {
        QString name = elementName(parsed.elements[i], tags, source);
        const bool last = i + 1 == parsed.elements.size();
        // A folder of nothing but parts that dropped out is no folder; a file so named is
        // named as its input.
        if (name.isEmpty() && !last)
            continue;
        if (name.isEmpty())
            name = cleanValue(inputName(source));
        if (name.isEmpty())
            name = QStringLiteral("Unknown Name");
        // A value may start the name with a dot (a title "...Baby One More Time"); the file
        // must not turn hidden, nor the name turn into "." or "..".
        if (name.startsWith(u'.'))
            name[0] = u'_';
        names << name;
    }
    const QString extension =
        format == OutputFormat::Wav ? QStringLiteral(".wav") : QStringLiteral(".mp3");
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i] = fitName(names[i], i + 1 == names.size() ? extension : QString());
    return names.join(u'/');
}

QString fitName(const QString& stem, const QString& tail) {
    const qsizetype budget = kMaxNameBytes - tail.toUtf8().size();
    if (stem.toUtf8().size() <= budget)
        return stem + tail;
    // Cut between graphemes, so neither a UTF-8 sequence nor a letter with its accent is split.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, stem);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        const qsizetype size = QStringView(stem).mid(kept, next - kept).toUtf8().size();
        if (bytes + size > budget)
            break;
        bytes += size;
        kept = next;
    }
    return stem.left(kept) + tail;
}
