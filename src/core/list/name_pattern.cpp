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

// One piece of a pattern element: literal text, or a placeholder with its minimum digits.
struct Token {
    QString text;
    QString key; // empty for literal text
    int width = 0;
};
using Element = std::vector<Token>;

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

// A placeholder's key and width, or nothing for an unknown one.
std::optional<Token> placeholder(const QString& inner) {
    if (textKeys().contains(inner) || inner == u"track" || inner == u"disc")
        return Token{{}, inner, 0};
    static const QRegularExpression padded(QStringLiteral("^(track|disc):0([1-9])$"));
    const QRegularExpressionMatch match = padded.match(inner);
    if (!match.hasMatch())
        return std::nullopt;
    return Token{{}, match.captured(1), match.captured(2).toInt()};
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
        Element element;
        QString literal;
        for (qsizetype i = 0; i < part.size(); ++i) {
            if (part[i] == u'}')
                return refuse(QStringLiteral("the name pattern \"%1\" has a '}' without its '{'")
                                  .arg(pattern));
            if (part[i] != u'{') {
                literal += part[i];
                continue;
            }
            const qsizetype close = part.indexOf(u'}', i + 1);
            const qsizetype nextOpen = part.indexOf(u'{', i + 1);
            if (close < 0 || (nextOpen >= 0 && nextOpen < close))
                return refuse(QStringLiteral("the name pattern \"%1\" has a '{' without its '}'")
                                  .arg(pattern));
            const QString inner = part.mid(i + 1, close - i - 1);
            const std::optional<Token> token = placeholder(inner);
            if (!token)
                return refuse(QStringLiteral("the name pattern has an unknown placeholder "
                                             "\"{%1}\"; known are {artist} {albumartist} {album} "
                                             "{title} {track} {track:02} {disc} {year} {genre} "
                                             "{name}")
                                  .arg(inner));
            if (!literal.isEmpty())
                element.push_back(Token{std::exchange(literal, {}), {}, 0});
            element.push_back(*token);
            i = close;
        }
        if (!literal.isEmpty())
            element.push_back(Token{literal, {}, 0});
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

QString value(const Token& token, const NameTags& tags, const QString& source) {
    const auto orUnknown = [](const QString& text, const char* unknown) {
        const QString clean = cleanValue(text);
        return clean.isEmpty() ? QString::fromLatin1(unknown) : clean;
    };
    if (token.key == u"track" || token.key == u"disc") {
        const int number = std::max(0, token.key == u"track" ? tags.track : tags.disc);
        return QString::number(number).rightJustified(token.width, u'0');
    }
    if (token.key == u"artist")
        return orUnknown(tags.artist, "Unknown Artist");
    if (token.key == u"albumartist") {
        const QString albumArtist = cleanValue(tags.albumArtist);
        return albumArtist.isEmpty() ? orUnknown(tags.artist, "Unknown Artist") : albumArtist;
    }
    if (token.key == u"album")
        return orUnknown(tags.album, "Unknown Album");
    if (token.key == u"title")
        return orUnknown(tags.title, "Unknown Title");
    if (token.key == u"genre")
        return orUnknown(tags.genre, "Unknown Genre");
    if (token.key == u"year")
        return orUnknown(tags.year, "Unknown Year");
    return orUnknown(inputName(source), "Unknown Name");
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
    for (const Element& element : parsed.elements) {
        QString name;
        for (const Token& token : element)
            name += token.key.isEmpty() ? token.text : value(token, tags, source);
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
